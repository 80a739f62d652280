// trovela.exe's command line and configuration under Wine: what it prints is what the native
// program prints for the same project, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wine/wine_project.hpp"

namespace trovela {
namespace {

using testing::RunResult;
using testing::WineProject;

class WineCommandLine : public ::testing::Test {
protected:
    void SetUp() override { TROVELA_SKIP_WITHOUT_WINE(); }

    // Runs both programs and expects the same status and output.
    void expect_same(const std::vector<std::string>& args, const WineProject::EnvChanges& env = {})
    {
        const RunResult windows = project.run(args, env);
        const RunResult native = project.run_native(args, env);
        std::string shown;
        for (const auto& arg : args) {
            shown += arg + " ";
        }
        EXPECT_EQ(windows.status, native.status) << shown << windows.err;
        EXPECT_EQ(windows.out, native.out) << shown;
        EXPECT_EQ(windows.err, native.err) << shown;
    }

    WineProject project;
};

TEST_F(WineCommandLine, PrintsWhatTheNativeProgramPrints)
{
    const RunResult version = project.run({"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, "trovela " TROVELA_NATIVE_VERSION "\n");

    expect_same({"--help"});
    expect_same({"build", "--help"});
    expect_same({"--no-such-option"});
    expect_same({"version"});  // no configuration
    expect_same({"init"});     // questions need a console, and there is none

    project.write("trovela.yaml",
                  "project:\n  name: Caf\xC3\xA9 ${TEAM}\n  type: flutter\n"
                  "flavors:\n  prod:\n    display_name: Production\n"
                  "    build_commands: [\"echo ${GREETING}\"]\n"
                  "    output_paths: [\"build/*.apk\"]\n");
    project.write("pubspec.yaml", "name: demo\nversion: 2.0.0+5\n");
    expect_same({"version"});
    expect_same({"validate"}, {{"TEAM", "Wett\xC3\xA9r"}, {"GREETING", "hello"}});
    expect_same({"-f", "nope", "build"});
    expect_same({"bump", "-t", "hotfix"});
}

TEST_F(WineCommandLine, TakesTheConfigurationFromTheEnvironmentAndTheOption)
{
    project.write("conf/other.yaml", "project:\n  name: Other\n  type: flutter\nflavors: {}\n");
    project.write("pubspec.yaml", "name: other\nversion: 0.9.1+2\n");
    project.write("trovela.yaml", "project: [not a mapping\n");

    const RunResult by_env = project.run({"version"}, {{"TROVELA_CONFIG", "conf/other.yaml"}});
    EXPECT_EQ(by_env.status, 0) << by_env.err;
    EXPECT_EQ(by_env.out, "0.9.1+2\n");
    // Windows users write either separator.
    const RunResult by_option = project.run({"-c", "conf\\other.yaml", "version"});
    EXPECT_EQ(by_option.status, 0) << by_option.err;
    EXPECT_EQ(by_option.out, "0.9.1+2\n");

    expect_same({"version"});  // the broken one
    expect_same({"version"}, {{"TROVELA_CONFIG", "conf/missing.yaml"}});
}

}  // namespace
}  // namespace trovela
