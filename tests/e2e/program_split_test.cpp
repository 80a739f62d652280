// `trovela` runs the local commands without loading the network and git libraries, and hands
// every other command over to `trovela-full` beside it; the user sees one program either way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/e2e_project.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace trovela {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::RunResult;

class ProgramSplit : public ::testing::Test {
protected:
    ProgramSplit()
    {
        // In a subfolder, so that -C has to be applied by the program that runs the command.
        m_project.write("app/pubspec.yaml", "name: weather\nversion: 1.4.2+17\n");
        m_project.write("app/trovela.yaml",
                        "project:\n  name: WeatherNow\nflavors:\n  prod:\n"
                        "    build_commands: [echo built]\n    output_paths: [out/*.apk]\n");
    }

    RunResult run(const std::vector<std::string>& args, const fs::path& program = {},
                  const testing::E2eProject::EnvChanges& env = {}) const
    {
        testing::RunOptions options;
        options.program = program;
        options.env = env;
        return m_project.run_with(args, std::move(options));
    }

    testing::E2eProject m_project;
};

TEST_F(ProgramSplit, LocalCommandsLoadNoNetworkLibraryAndTheOthersDo)
{
    const testing::E2eProject::EnvChanges trace = {{"LD_DEBUG", "files"}};
    const RunResult local = run({"-C", "app", "version"}, {}, trace);
    ASSERT_EQ(local.status, 0) << local.err;
    EXPECT_EQ(local.out, "1.4.2+17\n");
    for (const char* library : {"libcurl", "libssh2", "libgit2", "libcrypto"}) {
        EXPECT_THAT(local.err, Not(HasSubstr(library))) << library;
    }
    const RunResult handed_over = run({"-C", "app", "prod", "--dry-run"}, {}, trace);
    ASSERT_EQ(handed_over.status, 0) << handed_over.err;
    EXPECT_THAT(handed_over.err, HasSubstr("libcurl"));
}

// Most of a start through shared C++ libraries is the loader binding their symbols.
TEST_F(ProgramSplit, LocalCommandsLoadNoCxxLibraryWhenBuiltWithThemLinkedIn)
{
    if (!TROVELA_FRONT_LINKS_CXX_IN) {
        GTEST_SKIP() << "this build's trovela links the shared C++ libraries (no static fmt)";
    }
    const RunResult local = run({"-C", "app", "version"}, {}, {{"LD_DEBUG", "files"}});
    ASSERT_EQ(local.status, 0) << local.err;
    EXPECT_EQ(local.out, "1.4.2+17\n");
    for (const char* library : {"libstdc++", "libfmt", "libyaml-cpp", "libtomlplusplus"}) {
        EXPECT_THAT(local.err, Not(HasSubstr(library))) << library;
    }
}

TEST_F(ProgramSplit, AHandedOverCommandRunsAsInTheFullProgram)
{
    const fs::path full = testing::trovela_binary().parent_path() / "trovela-full";
    // -C taken from the folder trovela was started in, options after the command, a failure's
    // status and report.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-C", "app", "prod", "--dry-run", "-t", "minor"},
          std::vector<std::string>{"-C", "app", "run", "-f", "nope", "--dry-run"},
          std::vector<std::string>{"-C", "app", "bump", "-m", "--dry-run"}}) {
        const RunResult split = run(args);
        const RunResult whole = run(args, full);
        EXPECT_EQ(split.status, whole.status) << args[2];
        EXPECT_EQ(split.out, whole.out) << args[2];
        EXPECT_EQ(split.err, whole.err) << args[2];
    }
    EXPECT_THAT(run({"-C", "app", "prod", "--dry-run", "-t", "minor"}).out,
                HasSubstr("Would bump: 1.4.2+17 → 1.5.0+1\n"));
    EXPECT_EQ(run({"-C", "app", "run", "-f", "nope", "--dry-run"}).status, 1);
}

TEST_F(ProgramSplit, WithoutTheFullProgramOnlyTheHandOverFails)
{
    const testing::TempDir installed;
    const fs::path alone = installed.path() / "trovela";
    fs::copy_file(testing::trovela_binary(), alone);

    const RunResult local = run({"-C", "app", "version"}, alone);
    EXPECT_EQ(local.status, 0) << local.err;
    EXPECT_EQ(local.out, "1.4.2+17\n");

    const RunResult handed_over = run({"-C", "app", "prod", "--dry-run"}, alone);
    EXPECT_EQ(handed_over.status, 1);
    EXPECT_EQ(handed_over.out, "");
    EXPECT_EQ(handed_over.err,
              "Error: Failed to hand this command over to trovela-full, which runs it and "
              "belongs beside trovela\n\nCaused by:\n    0: Failed to start " +
                  (installed.path() / "trovela-full").string() +
                  "\n    1: No such file or directory\n");
}

}  // namespace
}  // namespace trovela
