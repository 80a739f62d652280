// The command line as a user meets it: statuses, the error chain, -C, TROVELA_CONFIG,
// the flavor shortcut and `flavors`.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/e2e_project.hpp"

namespace trovela {
namespace {

using testing::RunResult;

// Three flavors in an order that is not alphabetical. prod has a display name, dev is single_apk,
// and one flavor is named "flavors", the same as a subcommand, to test which one wins.
constexpr const char* kConfig = R"(project:
  name: Demo
flavors:
  prod:
    display_name: Production
    build_commands: [echo prod]
    output_paths: [build/*.apk]
  dev:
    build_commands: [echo dev]
    single_apk: true
    output_paths: [build/*.apk]
  flavors:
    build_commands: [echo odd]
    output_paths: [x]
)";

// Flavors appear in file order, under their display name when one is set. Each is marked
// "(single)" when single_apk is true and "(split)" otherwise.
constexpr const char* kFlavorList =
    "→ Available flavors:\n  • Production (split)\n  • dev (single)\n  • flavors (split)\n";

// Each test has its own project object. run only forwards the arguments and environment changes to
// it.
class Cli : public ::testing::Test {
protected:
    testing::E2eProject project;

    RunResult run(const std::vector<std::string>& args,
                  const testing::E2eProject::EnvChanges& env = {}) const
    {
        return project.run(args, env);
    }
};

TEST_F(Cli, FlavorsListsInFileOrderUnderDisplayNames)
{
    project.write("trovela.yaml", kConfig);
    const RunResult result = run({"flavors"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, kFlavorList);
    EXPECT_EQ(result.err, "");

    // A configuration with no flavors section still prints the heading, with no entries under it.
    project.write("trovela.yaml", "project: {name: Empty}\n");
    EXPECT_EQ(run({"flavors"}).out, "→ Available flavors:\n");
}

TEST_F(Cli, ColourOnlyOnATerminalAndNeverUnderNoColor)
{
    project.write("trovela.yaml", kConfig);
    // Runs `flavors` under a pseudo-terminal. A value sets NO_COLOR, and std::nullopt leaves it
    // out of the environment.
    const auto output_at_terminal = [&](std::optional<std::string> no_color) {
        testing::PtySession session(std::vector<std::string>{"flavors"},
                                    project.pty_options({{"NO_COLOR", no_color}}));
        EXPECT_EQ(session.wait(), 0);
        return session.output();
    };
    const std::string coloured = output_at_terminal(std::nullopt);
    // "\x1b[" begins an ANSI escape sequence, so finding it means colour was written.
    EXPECT_NE(coloured.find("\x1b["), std::string::npos) << coloured;
    // With the escapes stripped, the coloured output must still begin with the heading.
    // rfind(text, 0) == 0 is a prefix test.
    EXPECT_EQ(testing::strip_escapes(coloured).rfind("→ Available flavors:", 0), 0u);
    // Both "1" and "yes" turn colour off.
    for (const char* value : {"1", "yes"}) {
        const std::string plain = output_at_terminal(value);
        EXPECT_EQ(plain.find("\x1b["), std::string::npos) << plain;
    }
    // Not a terminal: plain, even without NO_COLOR.
    EXPECT_EQ(run({"flavors"}, {{"NO_COLOR", std::nullopt}}).out.find("\x1b["), std::string::npos);
}

TEST_F(Cli, ParseErrorPrintsTheWholeChainAndFails)
{
    project.write("trovela.yaml", "project:\n  type: cargo\n");
    const RunResult result = run({"flavors"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "Error: Failed to load config from trovela.yaml\n\nCaused by:\n"
              "    0: Failed to parse config YAML\n"
              "    1: project: missing required key `name` at line 2, column 3\n");
}

TEST_F(Cli, DirectoryOptionChangesWhereEverythingIsRead)
{
    project.write("app/trovela.yaml", kConfig);
    for (const char* option : {"-C", "--directory", "--dir"}) {
        const RunResult result = run({option, "app", "flavors"});
        EXPECT_EQ(result.status, 0) << option << result.err;
        EXPECT_EQ(result.out, kFlavorList);
    }
    // A missing directory fails with status 1. Its single cause is printed without an index.
    const RunResult missing = run({"-C", "no/such/dir", "flavors"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "Error: Failed to change directory to no/such/dir\n\nCaused by:\n"
              "    No such file or directory\n");
}

// With no -c option, TROVELA_CONFIG names the file. The second run shows that -c takes precedence
// over the variable.
TEST_F(Cli, ConfigPathComesFromTheOptionThenTheVariable)
{
    project.write("other.yaml", kConfig);
    const testing::E2eProject::EnvChanges from_variable = {{"TROVELA_CONFIG", "other.yaml"}};
    RunResult result = run({"flavors"}, from_variable);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, kFlavorList);

    result = run({"-c", "absent.yaml", "flavors"}, from_variable);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "Error: Failed to load config from absent.yaml\n\nCaused by:\n"
              "    0: Failed to read config file: absent.yaml\n"
              "    1: No such file or directory\n");
}

// A bare word that is not a subcommand is looked up as a flavor.
TEST_F(Cli, FlavorShortcutChecksTheNameAndTheConfigPath)
{
    project.write("trovela.yaml", kConfig);
    RunResult result = run({"staging"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "Error: Unknown flavor 'staging'. Use 'trovela flavors' to see available flavors.\n");

    // -c is always the configuration path at the top level, never the channel.
    result = run({"prod", "-t", "minor", "-c", "beta"});
    // "beta" is taken as the configuration path, so loading fails. Only the first line of the
    // error is compared.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind("Error: Failed to load config from beta\n", 0), 0u) << result.err;

    // A subcommand name is a subcommand before it is a flavor.
    result = run({"flavors"});
    EXPECT_EQ(result.out, kFlavorList);
}

// Every case is rejected by the argument parser rather than by a later check. Each must end with
// status 2, print nothing on stdout and show the usage on stderr.
TEST_F(Cli, UsageErrorsEndWithStatusTwo)
{
    project.write("trovela.yaml", kConfig);
    const std::vector<std::vector<std::string>> cases = {
        {"build"},
        {"upload"},
        {"notify"},
        {"run"},
        {"run", "-f", "prod", "-v"},
        {"prod", "dev"},
        {"flavors", "extra"},
        {"--no-such-option"},
        {"bump", "--flavor", "prod"},
        {"help", "nothing"},
        {"help", "-V"},  // the parser's own help has no version flag
    };
    for (const auto& args : cases) {
        const RunResult result = run(args);
        // args.front() identifies the failing case in the message.
        EXPECT_EQ(result.status, 2) << args.front() << " " << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("Usage: trovela"), std::string::npos) << result.err;
    }
}

// -v is accepted before the subcommand, so the run gets as far as the flavor lookup and fails with
// an "Error: " message and status 1. After the subcommand, as in "run -f prod -v" above, it is a
// usage error with status 2.
TEST_F(Cli, TopLevelOptionsGoBeforeTheSubcommand)
{
    project.write("trovela.yaml", kConfig);
    const RunResult result = run({"-v", "run", "-f", "no-such-flavor"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind("Error: ", 0), 0u) << result.err;
}

// The version answers with status 0 and the same line on stdout, whether asked at the top level or
// after a subcommand.
TEST_F(Cli, VersionAndHelpAnswerOnStandardOutput)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-V"},
                                                 {"--version"},
                                                 {"run", "-V"},
                                                 {"sync", "--version"},
                                                 {"init", "-V"}}) {
        const RunResult result = run(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "trovela 1.0.27\n");
    }
    // Each form of help goes to stdout with status 0, unlike the usage errors, which go to stderr.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"help"}, {"help", "upload"}, {"upload", "-h"}}) {
        const RunResult result = run(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_NE(result.out.find("Usage: trovela"), std::string::npos) << result.out;
    }
    EXPECT_NE(
        run({"--help"})
            .out.find("Blazing fast Flutter build, version bump, upload, and notification tool"),
        std::string::npos);
    EXPECT_NE(
        run({"help", "upload"}).out.find("Force SFTP upload (skip Stowline even if configured)"),
        std::string::npos);
}

// `help <command>` must print exactly what `<command> --help` prints, for each command listed,
// help itself included.
TEST_F(Cli, HelpCommandPrintsTheProgramsHelpOrTheNamedCommands)
{
    EXPECT_EQ(run({"help"}).out, run({"--help"}).out);
    for (const char* command : {"bump", "build", "upload", "notify", "run", "version", "flavors",
                                "validate", "sync", "init", "help"}) {
        const RunResult topic = run({"help", command});
        EXPECT_EQ(topic.status, 0) << command;
        EXPECT_EQ(topic.out, run({command, "--help"}).out) << command;
    }

    // A misspelled topic is a usage error with status 2 and a suggestion of the closest command.
    const RunResult result = run({"help", "uplaod"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind("error: unrecognized subcommand 'uplaod'\n"
                               "Did you mean the command 'upload'?\n\nUsage: trovela",
                               0),
              0u)
        << result.err;
}

// Changed case ("VALIDATE", "Dev") and swapped letters ("prdo") still get a hint. A display name
// such as "Production" maps back to its key. "staging" and "x" get no hint at all.
TEST_F(Cli, MistypedNamesGetTheNearestCommandOrFlavor)
{
    project.write("trovela.yaml", kConfig);
    const struct {
        std::vector<std::string> args;
        std::string top;   // the error's first line
        std::string hint;  // its second line; empty: none
    } cases[] = {
        {{"verison"}, "Unknown flavor 'verison'.", "Did you mean the command 'version'?"},
        {{"VALIDATE"}, "Unknown flavor 'VALIDATE'.", "Did you mean the command 'validate'?"},
        {{"prdo"}, "Unknown flavor 'prdo'.", "Did you mean the flavor 'prod'?"},
        {{"Dev"}, "Unknown flavor 'Dev'.", "Did you mean the flavor 'dev'?"},
        {{"Production"},
         "Unknown flavor 'Production'.",
         "Did you mean the flavor 'prod' (display name 'Production')?"},
        {{"staging"}, "Unknown flavor 'staging'.", ""},
        {{"x"}, "Unknown flavor 'x'.", ""},
        {{"build", "-f", "Prod"},
         "Flavor 'Prod' not found in config",
         "Did you mean the flavor 'prod'?"},
        {{"upload", "-f", "Producton"},
         "Flavor 'Producton' not found in config",
         "Did you mean the flavor 'prod' (display name 'Production')?"},
        {{"build", "-f", "staging"}, "Flavor 'staging' not found in config", ""},
    };
    // Builds the expected stderr. For example, {"prdo"} gives "Error: Unknown flavor 'prdo'. Use
    // 'trovela flavors' to see available flavors.\nDid you mean the flavor 'prod'?\n". The advice
    // sentence is added only to the bare-word form, not to -f errors.
    for (const auto& c : cases) {
        const RunResult result = run(c.args);
        EXPECT_EQ(result.status, 1) << c.args.back();
        std::string expected = "Error: " + c.top;
        if (c.top.starts_with("Unknown flavor")) {
            expected += " Use 'trovela flavors' to see available flavors.";
        }
        expected += "\n";
        if (!c.hint.empty()) {
            expected += c.hint + "\n";
        }
        EXPECT_EQ(result.err, expected);
    }

    // No configuration to look flavors up in: a word near a command still gets its hint.
    std::filesystem::remove(project.path() / "trovela.yaml");
    // With no configuration the hint sits right under the first error line, ahead of the cause
    // chain.
    const RunResult result = run({"inti"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "Error: Failed to load config from trovela.yaml\nDid you mean the command 'init'?\n"
              "\nCaused by:\n    0: Failed to read config file: trovela.yaml\n"
              "    1: No such file or directory\n");
}

TEST_F(Cli, InitRefusesToOverwriteWithoutForce)
{
    // The existing file is not even valid YAML. init still refuses to replace it, and the file is
    // left byte for byte as it was.
    project.write("custom.yaml", "broken: [");
    const RunResult result = run({"-c", "custom.yaml", "init"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "Error: Config file already exists: custom.yaml\n"
              "Use --force to overwrite, or run without arguments for interactive menu\n");
    EXPECT_EQ(project.read("custom.yaml"), "broken: [");
}

}  // namespace
}  // namespace trovela
