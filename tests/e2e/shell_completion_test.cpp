// `trovela completions SHELL` in the real shells: bash, zsh and fish source the script and
// complete partial command lines in a project with three flavors; `flavors --names`, which
// the scripts ask for the flavors, on its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "support/e2e_project.hpp"
#include "support/git_repo.hpp"

namespace fs = std::filesystem;

namespace trovela {
namespace {

using ::testing::HasSubstr;
using testing::RunResult;

constexpr const char* kThreeFlavors =
    "project:\n  name: Shop\n"
    "flavors:\n"
    "  prod:\n    build_commands: [make]\n    output_paths: [out/*.apk]\n"
    "  preview:\n    build_commands: [make]\n    output_paths: [out/*.apk]\n"
    "  staging:\n    build_commands: [make]\n    output_paths: [out/*.apk]\n";

// The path of a shell, or nothing when it is not installed.
std::optional<fs::path> shell_path(const std::string& name)
{
    for (const char* folder : {"/usr/bin", "/bin"}) {
        const fs::path path = fs::path(folder) / name;
        if (::access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return std::nullopt;
}

class ShellCompletion : public ::testing::Test {
protected:
    ShellCompletion()
    {
        m_project.write("trovela.yaml", kThreeFlavors);
        // The scripts run `trovela` as the user's shell finds it.
        fs::create_directories(m_project.dir().path() / "bin");
        fs::create_symlink(testing::trovela_binary(), m_project.dir().path() / "bin" / "trovela");
        m_project.write("other/trovela.yaml",
                        "project:\n  name: Other\nflavors:\n"
                        "  nightly:\n    build_commands: [make]\n"
                        "    output_paths: [x]\n");
        m_project.write("broken/trovela.yaml", "project: [\nflavors: {prod: }\n");
    }

    [[nodiscard]] testing::E2eProject::EnvChanges environment() const
    {
        const char* path = std::getenv("PATH");
        return {{"PATH", (m_project.dir().path() / "bin").string() + ":" +
                             (path != nullptr ? path : "/usr/bin:/bin")}};
    }

    // Runs `shell` with `args` in `folder` of the project.
    RunResult run_shell(const std::string& shell, const std::vector<std::string>& args,
                        const std::string& folder = "") const
    {
        testing::RunOptions options;
        options.directory = m_project.path() / folder;
        options.env = environment();
        options.env.emplace_back("HOME", m_project.home().string());
        options.env.emplace_back("TROVELA_CONFIG", std::nullopt);
        return testing::run_program(*shell_path(shell), args, options);
    }

    // The words bash offers for `line` (the cursor at its end), one per line.
    RunResult bash_complete(const std::string& line, const std::string& folder = "") const
    {
        return run_shell("bash",
                         {"-c",
                          "source <(trovela completions bash) || exit 9\n"
                          // bash breaks words at "=" too (COMP_WORDBREAKS).
                          "read -ra COMP_WORDS <<< \"${1//=/ = }\"\n"
                          "[[ $1 == *' ' ]] && COMP_WORDS+=('')\n"
                          "COMP_LINE=$1 COMP_POINT=${#1} COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))\n"
                          "_trovela\n"
                          "(( ${#COMPREPLY[@]} == 0 )) || printf '%s\\n' \"${COMPREPLY[@]}\"\n",
                          "bash", line},
                         folder);
    }

    // What fish offers for `line`: "word\tdescription" lines.
    RunResult fish_complete(const std::string& line, const std::string& folder = "") const
    {
        return run_shell("fish",
                         {"--no-config", "-c",
                          "trovela completions fish | source; or exit 9\n"
                          "complete -C $argv[1]\n",
                          line},
                         folder);
    }

    testing::E2eProject m_project;
};

#define SKIP_WITHOUT(shell)                                                          \
    if (!shell_path(shell)) {                                                        \
        GTEST_SKIP() << shell << " is not installed (scripts/setup.sh installs it)"; \
    }

TEST_F(ShellCompletion, FlavorNamesAreTheKeysAloneAndNothingWithoutAConfiguration)
{
    RunResult result = m_project.run({"flavors", "--names"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "prod\npreview\nstaging\n");
    EXPECT_EQ(result.err, "");

    result = m_project.run({"-C", "other", "flavors", "--names"});
    EXPECT_EQ(result.out, "nightly\n");

    result = m_project.run({"-C", "..", "flavors", "--names"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");

    // Asked directly, a broken file is the error it always is.
    result = m_project.run({"-C", "broken", "flavors", "--names"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, HasSubstr("Failed to load config from trovela.yaml"));
}

// Completion asks at every Tab: a local file that a real run would add to a new .gitignore
// is left alone.
TEST_F(ShellCompletion, FlavorNamesLeaveTheProjectAsItIs)
{
    testing::init_repository(m_project.path());
    m_project.write("trovela.local.yaml", "project:\n  name: Shop\n");
    const RunResult result = m_project.run({"flavors", "--names"});
    EXPECT_EQ(result.out, "prod\npreview\nstaging\n");
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(m_project.exists(".gitignore"));
}

TEST_F(ShellCompletion, UnknownOrMissingShellIsAnError)
{
    RunResult result = m_project.run({"completions", "tcsh"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Error: Unsupported shell 'tcsh'. Use: bash, zsh, or fish\n");
    result = m_project.run({"completions"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "error: SHELL is required\n\nUsage: trovela completions [OPTIONS] <SHELL>\n\n"
              "For more information, try '--help'.\n");
}

TEST_F(ShellCompletion, BashCompletesCommandsOptionsValuesAndFlavors)
{
    SKIP_WITHOUT("bash");
    struct Case {
        std::string line;
        std::string folder;
        std::string offered;
    };
    const std::vector<Case> cases = {
        {"trovela run -f p", "", "prod\npreview\n"},
        {"trovela run --flavor ", "", "prod\npreview\nstaging\n"},
        {"trovela s", "", "sync\nschema\nstaging\n"},
        {"trovela pr", "", "prod\npreview\n"},
        // -c and -C before the command choose the configuration the flavors come from.
        {"trovela -C other build -f ", "", "nightly\n"},
        {"trovela -c other/trovela.yaml upload -f n", "", "nightly\n"},
        {"trovela --config=other/trovela.yaml run -f ", "", "nightly\n"},
        {"trovela --bump-type=m", "", "minor\nmajor\n"},
        // -c after `upload` is the channel, not the configuration.
        {"trovela upload -c beta -f s", "", "staging\n"},
        {"trovela bump -t m", "", "minor\nmajor\n"},
        {"trovela prod --bump-type p", "", "patch\n"},
        {"trovela completions ", "", "bash\nzsh\nfish\n"},
        {"trovela help ru", "", "run\n"},
        {"trovela flavors --", "", "--names\n--help\n--version\n"},
        {"trovela run --no-b", "", "--no-bump\n--no-build\n"},
        // After the flavor of the shortcut only options follow.
        {"trovela prod ", "", ""},
        // A broken configuration, or none: no flavors and no error text.
        {"trovela run -f ", "broken", ""},
        {"trovela run -f ", "other/..", "prod\npreview\nstaging\n"},
    };
    for (const Case& test : cases) {
        const RunResult result = bash_complete(test.line, test.folder);
        EXPECT_EQ(result.status, 0) << test.line << "\n" << result.err;
        EXPECT_EQ(result.out, test.offered) << test.line;
        EXPECT_EQ(result.err, "") << test.line;
    }
    const RunResult registered =
        run_shell("bash", {"-c", "source <(trovela completions bash) && complete -p trovela"});
    EXPECT_EQ(registered.out, "complete -F _trovela trovela\n");
}

// A flavor name is data from a file: completed, it must come back as that one word when the
// command line is run, and run nothing of its own.
TEST_F(ShellCompletion, BashQuotesFlavorNamesForTheCommandLine)
{
    SKIP_WITHOUT("bash");
    m_project.write("odd/trovela.yaml",
                    "project:\n  name: Odd\nflavors:\n"
                    "  \"$(touch pwned)\":\n    build_commands: [make]\n    output_paths: [x]\n"
                    "  \"a b'c\":\n    build_commands: [make]\n    output_paths: [x]\n");
    const RunResult result = run_shell(
        "bash",
        {"-c",
         "source <(trovela completions bash) || exit 9\n"
         "COMP_WORDS=(trovela run -f '') COMP_CWORD=3 COMP_LINE='trovela run -f ' COMP_POINT=15\n"
         "_trovela\n"
         "printf '%s\\n' \"${COMPREPLY[@]}\"\n"
         // What the shell makes of the completed line.
         "eval \"printf '<%s>\\n' ${COMPREPLY[*]}\"\n"},
        "odd");
    EXPECT_EQ(result.out, "\\$\\(touch\\ pwned\\)\na\\ b\\'c\n<$(touch pwned)>\n<a b'c>\n");
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(m_project.exists("odd/pwned"));
}

TEST_F(ShellCompletion, FishCompletesWithTheHelpOfEachWord)
{
    SKIP_WITHOUT("fish");
    struct Case {
        std::string line;
        std::string folder;
        std::string offered;
    };
    const std::vector<Case> cases = {
        {"trovela run -f p", "", "preview\nprod\n"},
        {"trovela -C other build -f ", "", "nightly\n"},
        {"trovela --directory=other run -f ", "", "nightly\n"},
        {"trovela upload -c beta -f s", "", "staging\n"},
        {"trovela --config=other/trovela.yaml run -f ", "", "nightly\n"},
        {"trovela bump -t m", "", "major\nminor\n"},
        {"trovela completions ", "", "bash\nfish\nzsh\n"},
        {"trovela run -f ", "broken", ""},
    };
    for (const Case& test : cases) {
        const RunResult result = fish_complete(test.line, test.folder);
        EXPECT_EQ(result.status, 0) << test.line << "\n" << result.err;
        // fish sorts, and adds the help after a tab; the words alone are compared here.
        std::string words;
        std::istringstream lines(result.out);
        for (std::string line; std::getline(lines, line);) {
            words += line.substr(0, line.find('\t')) + "\n";
        }
        EXPECT_EQ(words, test.offered) << test.line << "\n" << result.out;
        EXPECT_EQ(result.err, "") << test.line;
    }
    const RunResult commands = fish_complete("trovela ");
    EXPECT_THAT(commands.out, HasSubstr("bump\tBump version in pubspec.yaml\n"));
    EXPECT_THAT(commands.out, HasSubstr("staging\tFlavor\n"));
    const RunResult options = fish_complete("trovela run --no-n");
    EXPECT_EQ(options.out, "--no-notify\tSkip Discord notification\n");
}

// zsh completes only inside its line editor: an interactive zsh on a terminal, with the
// completion system loaded and the script sourced, gets a Tab after each partial line.
TEST_F(ShellCompletion, ZshCompletesAtItsPrompt)
{
    SKIP_WITHOUT("zsh");
    testing::PtyOptions options;
    options.directory = m_project.path();
    options.env = environment();
    options.env.emplace_back("HOME", m_project.home().string());
    options.env.emplace_back("TROVELA_CONFIG", std::nullopt);
    const std::string zsh = shell_path("zsh")->string();
    testing::PtySession session(
        [&] {
            const char* argv[] = {zsh.c_str(), "-f", "-i", nullptr};
            ::execv(argv[0], const_cast<char* const*>(argv));
            return 127;
        },
        options);
    session.send(
        "PS1='%% '; autoload -Uz compinit && compinit -u -D && "
        "source <(trovela completions zsh) && echo READY\r");
    session.expect("READY");
    // After the Tab, the line is echoed with a mark in front, so that it shows once as
    // plain text whatever the line editor drew.
    const auto complete = [&](const std::string& keys, const std::string& shown) {
        session.send(keys + "\x01" + "echo :\r");
        session.expect(":" + shown + "\n");
    };
    complete("trovela run -f st\t", "trovela run -f staging");
    complete("trovela -C other build -f \t", "trovela -C other build -f nightly");
    complete("trovela --config=other/trovela.yaml run -f \t",
             "trovela --config=other/trovela.yaml run -f nightly");
    complete("trovela bump --type ma\t", "trovela bump --type major");
    complete("trovela compl\t", "trovela completions");
    complete("trovela run --no-n\t", "trovela run --no-notify");
    session.send("cd broken; echo IN-BROKEN\r");
    session.expect("IN-BROKEN");
    complete("trovela run -f \t\tEND", "trovela run -f END");
    session.send("exit\r");
    session.wait();
    EXPECT_THAT(session.output(), ::testing::Not(HasSubstr("Failed to")));
    EXPECT_THAT(session.output(), ::testing::Not(HasSubstr("command not found")));
}

}  // namespace
}  // namespace trovela
