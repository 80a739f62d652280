// `trovela` without arguments at a terminal: the first-run path and the menu of tasks.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/e2e_project.hpp"
#include "support/git_repo.hpp"

namespace trovela {
namespace {

using testing::PtyOptions;
using testing::PtySession;
using namespace testing::keys;

// Prompt text that shows the menu is back on screen.
constexpr const char* kMenuPrompt = "What would you like to do?";

// One flavor, git enabled and no discord section, so the notification item fails in
// OneFlavorIsTakenWithoutAskingAndAnItemsErrorEndsTheMenu.
constexpr const char* kConfig = R"(project:
  name: Demo
flavors:
  prod:
    build_commands: [echo prod]
    output_paths: [build/*.apk]
git:
  enabled: true
)";

// Presses Down `times` times and then Enter. The tests send down(6), down(7) and down(8) for three
// items in a row, so the highlight is back on the first item each time the menu returns.
std::string down(int times)
{
    std::string keys;
    for (int i = 0; i < times; ++i) {
        keys += kDown;
    }
    return keys + kEnter;
}

class Menu : public ::testing::Test {
protected:
    testing::E2eProject project;

    PtyOptions options() const { return project.pty_options(); }
};

TEST_F(Menu, InformationalItemsComeBackUntilExit)
{
    project.write("trovela.yaml", kConfig);
    project.write("pubspec.yaml", "name: demo\nversion: 1.2.3+4\n");
    // An empty argument list, as when trovela is started with no arguments.
    PtySession session(std::vector<std::string>{}, options());
    session.expect("trovela • Demo");
    session.expect("Current version: 1.2.3+4");
    session.expect(kMenuPrompt);
    session.send(down(6));  // Show current version
    session.expect("1.2.3+4");
    session.expect("trovela • Demo");
    session.expect(kMenuPrompt);
    session.send(down(7));  // List flavors
    session.expect("→ Available flavors:");
    session.expect("• prod (split)");
    session.expect(kMenuPrompt);
    session.send(down(8));  // Validate config
    session.expect("Config is valid!");
    session.expect(kMenuPrompt);
    // Up from the first item goes to the last one, Exit.
    session.send(std::string(kUp) + kEnter);  // the list wraps round to Exit
    session.expect("→ Goodbye!");
    EXPECT_EQ(session.wait(), 0);
    // After exit the terminal is back in cooked mode.
    EXPECT_TRUE(testing::is_cooked(session.mode()));
}

TEST_F(Menu, BumpWithTheDefaultAnswersBumpsWithoutCommitAndEnds)
{
    project.write("trovela.yaml", kConfig);
    project.write("pubspec.yaml", "name: demo\nversion: 1.2.3+4\n");
    testing::init_repository(project.path());
    testing::commit_everything(project.path(), "initial");
    PtySession session(std::vector<std::string>{}, options());
    session.expect(kMenuPrompt);
    session.send(down(4));  // Bump version
    session.expect("Version bump type");
    // Enter takes the highlighted type, build: 1.2.3+4 becomes 1.2.3+5.
    session.send(kEnter);  // build
    session.expect("Auto-commit the version change?");
    session.send(kEnter);  // default: no
    EXPECT_EQ(session.wait(), 0);
    EXPECT_EQ(project.read("pubspec.yaml"), "name: demo\nversion: 1.2.3+5\n");
    // Only the initial commit: the default answer made no commit.
    EXPECT_EQ(testing::commit_count(project.path()), 1u);
    // The bump ends the program without returning to the menu, so there is no "Goodbye".
    EXPECT_EQ(session.output().find("Goodbye"), std::string::npos);
}

TEST_F(Menu, OneFlavorIsTakenWithoutAskingAndAnItemsErrorEndsTheMenu)
{
    project.write("trovela.yaml", kConfig);  // one flavor, no discord section
    project.write("pubspec.yaml", "name: demo\nversion: 1.2.3+4\n");
    PtySession session(std::vector<std::string>{}, options());
    session.expect(kMenuPrompt);
    // With only prod configured, no flavor question comes first; the "Select flavor" check below
    // confirms it.
    session.send(down(3));  // Send notification
    session.expect("Error: No Discord configuration found");
    // An item's error ends the whole program with status 1.
    EXPECT_EQ(session.wait(), 1);
    EXPECT_EQ(session.output().find("Select flavor"), std::string::npos);
    EXPECT_TRUE(testing::is_cooked(session.mode()));
}

TEST_F(Menu, BuildOnlyWithoutBumpBuildsAndEnds)
{
    project.write("trovela.yaml", R"(project:
  name: Demo
flavors:
  prod:
    build_commands: [touch built-by-menu]
    output_paths: [build/*.apk]
)");
    project.write("pubspec.yaml", "name: demo\nversion: 1.2.3+4\n");
    PtySession session(std::vector<std::string>{}, options());
    session.expect(kMenuPrompt);
    session.send(down(1));  // Build only
    session.expect("Bump version before building?");
    // The yes/no question takes "n" as a single key, without Enter.
    session.send("n");
    EXPECT_EQ(session.wait(), 0);
    EXPECT_TRUE(project.exists("built-by-menu"));
    EXPECT_EQ(project.read("pubspec.yaml"), "name: demo\nversion: 1.2.3+4\n");
    // No menu prompt after the bump question, so the menu did not return once the build finished.
    EXPECT_EQ(session.output().find(kMenuPrompt, session.output().find("Bump version before")),
              std::string::npos);
}

TEST_F(Menu, WithoutConfigurationTheWizardStarts)
{
    PtySession session(std::vector<std::string>{}, options());
    session.expect("No config file found at: trovela.yaml");
    session.expect("?");  // the wizard's first question
    // "\x03" is Ctrl-C; the wizard stops with status 130 and writes no config.
    session.send("\x03");
    EXPECT_EQ(session.wait(), 130);
    EXPECT_FALSE(project.exists("trovela.yaml"));
    EXPECT_EQ(session.output().find(kMenuPrompt), std::string::npos);
}

TEST_F(Menu, FailsBeforeAnyPromptWhenConfigurationOrTerminalIsMissing)
{
    // Broken YAML: an unclosed flow sequence.
    project.write("trovela.yaml", "project: [\n");
    // Run without a pty, so the output checked below comes from the config check and the terminal
    // check.
    testing::RunResult result = project.run({});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind("Error: Failed to load config from trovela.yaml\n", 0), 0u)
        << result.err;

    project.write("trovela.yaml", kConfig);
    result = project.run({});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "Error: not a terminal\nThe menu needs a terminal; without one, name the task on "
              "the command line, for example 'trovela FLAVOR' or 'trovela run -f FLAVOR' "
              "('trovela --help' lists every command).\n");

    // Without a configuration the menu would start the wizard.
    std::filesystem::remove(project.path() / "trovela.yaml");
    // With no config, the non-terminal message points to the wizard instead of the menu.
    result = project.run({});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "Error: not a terminal\nThe config wizard needs a terminal for its questions: "
              "run 'trovela init' in one, or write trovela.yaml yourself.\n");
}

}  // namespace
}  // namespace trovela
