#include "support/e2e_project.hpp"

namespace trovela::testing {

RunResult E2eProject::run(const std::vector<std::string>& args, const EnvChanges& env,
                          const std::filesystem::path& stdin_file) const
{
    RunOptions options;
    options.directory = path();
    options.stdin_file = stdin_file;
    options.env = {{"TROVELA_CONFIG", std::nullopt},
                   {"HOME", (m_dir.path() / "home").string()},
                   {"XDG_CONFIG_HOME", std::nullopt},
                   {"APPDATA", std::nullopt},
                   {"NO_COLOR", "1"}};
    options.env.insert(options.env.end(), env.begin(), env.end());
    return run_trovela(args, options);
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
