#include "support/e2e_project.hpp"

#include <algorithm>

namespace trovela::testing {

E2eProject::E2eProject()
{
    // A run in a project that holds no file yet still needs the folder to start in.
    std::filesystem::create_directories(path());
    std::filesystem::create_directories(home());
}

E2eProject::EnvChanges E2eProject::environment(const EnvChanges& changes) const
{
    EnvChanges result = {{"TROVELA_CONFIG", std::nullopt},
                         {"HOME", home().string()},
                         {"XDG_CONFIG_HOME", std::nullopt},
                         {"XDG_STATE_HOME", std::nullopt},
                         {"LOCALAPPDATA", std::nullopt},
                         {"APPDATA", std::nullopt},
                         {"SSH_AUTH_SOCK", std::nullopt},
                         // Tests that run inside a GitHub Actions job must not write to it.
                         {"GITHUB_ACTIONS", std::nullopt},
                         {"GITHUB_OUTPUT", std::nullopt},
                         {"GITHUB_STEP_SUMMARY", std::nullopt}};
    // The child would see both of two settings of one name; the caller's must win.
    for (const auto& change : changes) {
        std::erase_if(result, [&](const auto& entry) { return entry.first == change.first; });
        result.push_back(change);
    }
    return result;
}

RunResult E2eProject::run(const std::vector<std::string>& args, const EnvChanges& env,
                          const std::filesystem::path& stdin_file) const
{
    RunOptions options;
    options.stdin_file = stdin_file;
    options.env = env;
    return run_with(args, std::move(options));
}

RunResult E2eProject::run_with(const std::vector<std::string>& args, RunOptions options) const
{
    if (options.directory.empty()) {
        options.directory = path();
    }
    EnvChanges changes = {{"NO_COLOR", "1"}};
    changes.insert(changes.end(), options.env.begin(), options.env.end());
    options.env = environment(changes);
    return run_trovela(args, options);
}

PtyOptions E2eProject::pty_options(const EnvChanges& env) const
{
    PtyOptions options;
    options.directory = path();
    options.env = environment(env);
    return options;
}

void E2eProject::write(const std::string& file, std::string_view text) const
{
    m_dir.write("project/" + file, text);
}

std::string E2eProject::read(const std::string& file) const
{
    return m_dir.read("project/" + file);
}

bool E2eProject::exists(const std::string& file) const
{
    return std::filesystem::exists(path() / file);
}

}  // namespace trovela::testing
