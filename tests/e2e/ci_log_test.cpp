// A failed build in a GitHub Actions log: the collected output in a group, workflow
// commands of the build's own output switched off, and the failure as an error annotation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "support/e2e_project.hpp"

namespace trovela {
namespace {

// The first build command echoes a literal "::endgroup::" to check that the build's own output
// cannot close the log group early. The second writes to stderr and exits with 3, so the failure
// is reported as command 2 of 2.
TEST(CiLog, FailedBuildUnderGithubActionsIsGroupedAndAnnotated)
{
    testing::E2eProject project;
    project.write("trovela.yaml",
                  "project:\n  name: Shop\nflavors:\n  prod:\n    build_commands:\n"
                  "      - echo compiling; echo '::endgroup::'; echo 100%\n"
                  "      - 'echo broken >&2; exit 3'\n"
                  "    output_paths: [out/*.apk]\n");
    // GITHUB_ACTIONS=true is what switches the log into workflow-command form. The second run
    // below passes "false" and must get the plain log.
    const testing::RunResult result =
        project.run({"build", "-f", "prod"}, {{"GITHUB_ACTIONS", "true"}});
    EXPECT_EQ(result.status, 1);
    // The stop-commands token is captured as group 1 and must reappear exactly in the "::\1::"
    // line that turns workflow commands back on. Its value is not fixed, so only its form is
    // checked: "trovela-" plus 32 lowercase hex digits. The echoed "::endgroup::" lies inside the
    // stopped span, so only the later one closes the group.
    const std::regex expected(
        "::group::Build output\n"
        "::stop-commands::(trovela-[0-9a-f]{32})\n"
        "compiling\n::endgroup::\n100%\n\nbroken\n\n"
        "\n::\\1::\n"
        "::endgroup::\n"
        "::error::Build failed: command 2 of 2 \\(echo broken >&2; exit 3\\) ended with exit "
        "status 3\n"
        "Error: Build failed\\. See output above for details\\.\n"
        "\nCaused by:\n"
        "    0: Command 2 of 2 failed: echo broken >&2; exit 3\n"
        "    1: exit status 3\n");
    // regex_match must cover all of stderr, so any extra or missing line fails. The whole stderr
    // is printed on failure.
    EXPECT_TRUE(std::regex_match(result.err, expected)) << result.err;

    // Anywhere else the log is as it always was.
    const testing::RunResult plain =
        project.run({"build", "-f", "prod"}, {{"GITHUB_ACTIONS", "false"}});
    // Without Actions the build output keeps its "Build output:" heading after a blank line and
    // has no workflow commands.
    EXPECT_TRUE(plain.err.starts_with("\nBuild output:\ncompiling\n")) << plain.err;
    EXPECT_THAT(plain.err, ::testing::Not(::testing::HasSubstr("::group::")));
    EXPECT_THAT(plain.err, ::testing::Not(::testing::HasSubstr("::error::")));
}

TEST(CiLog, ErrorAnnotationKeepsItsDataOnOneLine)
{
    testing::E2eProject project;
    project.write("trovela.yaml",
                  "project:\n  name: Shop\nflavors:\n  prod:\n    build_commands:\n"
                  "      - \"exit 4 # 50%\\r\\n::warning::injected\"\n"
                  "    output_paths: [out/*.apk]\n");
    const testing::RunResult result =
        project.run({"build", "-f", "prod"}, {{"GITHUB_ACTIONS", "true"}});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err,
                ::testing::HasSubstr("::error::Build failed: command 1 of 1 (exit 4 # 50%25%0D%0A"
                                     "::warning::injected) ended with exit status 4\n"));
}

}  // namespace
}  // namespace trovela
