// Build commands of trovela.exe under Wine: each line runs through Wine's cmd with the
// flavor's variables, and a failing one shows its output and stops the build.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "wine/wine_project.hpp"

namespace trovela {
namespace {

using ::testing::HasSubstr;
using testing::RunResult;
using testing::WineProject;

class WineBuild : public ::testing::Test {
protected:
    void SetUp() override { TROVELA_SKIP_WITHOUT_WINE(); }

    void flavor(const std::string& commands) const
    {
        project.write("trovela.yaml",
                      "project:\n  name: Demo\nflavors:\n  prod:\n    output_paths: []\n"
                      "    env:\n      GREETING: hello world\n    build_commands:\n" +
                          commands);
    }

    // `text` with each elapsed time ("in 0.3s") written as "in T".
    static std::string without_time(std::string text)
    {
        const size_t at = text.find(" in ");
        const size_t end = text.find("s\n", at);
        if (at != std::string::npos && end != std::string::npos) {
            text.replace(at + 4, end + 1 - (at + 4), "T");
        }
        return text;
    }

    WineProject project;
};

TEST_F(WineBuild, RunsEachLineThroughCmdWithTheFlavorsVariables)
{
    flavor(
        "      - 'mkdir out & echo %GREETING%> out\\greeting.txt'\n"
        "      - 'if exist out\\greeting.txt (echo made) else (exit /b 9)'\n");
    const RunResult result = project.run({"build", "-f", "prod"});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(without_time(result.out),
              "\n→ Building flavor: prod\n"
              "  ▸ [1/2] mkdir out & echo %GREETING%> out\\greeting.txt\n"
              "    env GREETING=hello world\n"
              "  ▸ [2/2] if exist out\\greeting.txt (echo made) else (exit /b 9)\n"
              "    env GREETING=hello world\n"
              "  ✓ Build completed in T\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(project.read("out/greeting.txt"), "hello world\r\n");
}

// Quotes in a line reach cmd as written, as a program or folder under a name with spaces
// needs them.
TEST_F(WineBuild, QuotesInALineReachCmdAsWritten)
{
    flavor("      - 'mkdir \"out dir\" & echo \"a b\"> \"out dir\\said.txt\"'\n");
    const RunResult result = project.run({"build", "-f", "prod"});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(project.read("out dir/said.txt"), "\"a b\"\r\n");
}

TEST_F(WineBuild, AFailingLineShowsItsOutputAndStopsTheBuild)
{
    flavor("      - 'echo checking & echo broken 1>&2 & exit /b 3'\n      - 'echo never'\n");
    const RunResult result = project.run({"build", "-f", "prod"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              "\n→ Building flavor: prod\n"
              "  ▸ [1/2] echo checking & echo broken 1>&2 & exit /b 3\n"
              "    env GREETING=hello world\n");
    EXPECT_THAT(result.err, HasSubstr("checking"));
    EXPECT_THAT(result.err, HasSubstr("broken"));
    EXPECT_THAT(result.err, HasSubstr("Error: Build failed. See output above for details.\n"));
    EXPECT_THAT(result.err, HasSubstr("Command 1 of 2 failed: echo checking"));
    EXPECT_THAT(result.err, HasSubstr("exit status 3"));
}

}  // namespace
}  // namespace trovela
