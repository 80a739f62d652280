// The stand-in program of the demo: a release through it leaves the files and the message
// in its output folder.
#include <fcntl.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/e2e_project.hpp"

extern char** environ;

namespace fs = std::filesystem;

namespace trovela {
namespace {

using ::testing::HasSubstr;

// The stand-in program running with `folder` as its output folder, stopped at the end.
class StandInProcess {
public:
    explicit StandInProcess(const fs::path& folder)
    {
        const char* program = TROVELA_STAND_IN;
        const std::string log = (folder / "stand-in.log").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // This dup2 must come after the open. The file actions run in order, so fd 1 already names
        // the log when fd 2 is copied from it.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const std::string out = folder.string();
        // posix_spawn takes non-const char pointers, hence the casts. The strings are only read
        // and outlive the call.
        char* argv[] = {const_cast<char*>(program), const_cast<char*>(out.c_str()), nullptr};
        // posix_spawn uses the path as given, with no PATH search. It returns an error number
        // rather than setting errno, so any non-zero value counts as failure.
        const int failed = posix_spawn(&m_pid, program, &actions, nullptr, argv, environ);
        // The actions are released on both outcomes, before any throw.
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            throw std::runtime_error("cannot start the stand-in");
        }
    }
    // Copying is deleted so that two objects never signal and reap the same pid.
    StandInProcess(const StandInProcess&) = delete;
    StandInProcess& operator=(const StandInProcess&) = delete;
    ~StandInProcess() { stop(); }

    // Stops the program; its exit status.
    int stop()
    {
        // A second call returns the status saved by the first, so the test's explicit stop and the
        // destructor never wait twice. The test expects 0 after SIGTERM, so it treats exiting
        // normally on that signal as a clean shutdown.
        if (m_pid <= 0) {
            return m_status;
        }
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        m_status = testing::exit_status_of(status);
        return m_status;
    }

private:
    // -1 means no child is left to stop. m_status stays -1 until a stop has reaped the child.
    pid_t m_pid = -1;
    int m_status = -1;
};

// "NAME=value" lines of `text`, the value of NAME.
std::string value_of(const std::string& text, const std::string& name)
{
    // For example, with text "A=1\nB=2\n" and name "B", at is 4 and the value starts at 6. The
    // length is 7 - 4 - 1 - 1 = 1, giving "2". A missing name gives "". A last line without a
    // newline makes the count huge, so substr takes the rest of the text.
    const size_t at = text.find(name + "=");
    return at == std::string::npos
               ? std::string()
               : text.substr(at + name.size() + 1, text.find('\n', at) - at - name.size() - 1);
}

TEST(StandInProgram, KeepsWhatARunDeliveredInItsFolder)
{
    testing::E2eProject project;
    const fs::path landed = project.dir().path() / "landed";
    fs::create_directories(landed);
    StandInProcess stand_in(landed);
    // The test polls every 20 ms for up to 20 seconds. The appearance of endpoints.env is the sign
    // that the program is ready and has written its addresses.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(landed / "endpoints.env") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The NAME=value lines hold the release-server and webhook URLs that the configuration below
    // points trovela at.
    const std::string endpoints = project.dir().read("landed/endpoints.env");

    // The version 3.0.0+1 and the ABI in the APK's name give the release name
    // Demo-3.0.0+1-arm64-v8a-prod.apk checked below.
    project.write("pubspec.yaml", "version: 3.0.0+1\n");
    project.write("build/app-arm64-v8a-release.apk", "arm bytes");
    project.write(
        "trovela.yaml",
        fmt::format("project:\n  name: Demo\nflavors:\n  prod:\n    build_commands: []\n"
                    "    output_paths: [\"build/*.apk\"]\n"
                    "stowline:\n  api_url: {}\n  api_key: key\n"
                    "discord:\n  webhooks: [\"{}\"]\n",
                    value_of(endpoints, "RELEASE_SERVER_URL"), value_of(endpoints, "WEBHOOK_URL")));
    // --no-bump keeps pubspec at 3.0.0+1, so the expected file name stays fixed.
    const testing::RunResult result = project.run({"run", "-f", "prod", "--no-bump"});
    EXPECT_EQ(result.status, 0) << result.err;
    // The program is stopped before its log is read, so the log is complete, including the closing
    // "stopped" line.
    EXPECT_EQ(stand_in.stop(), 0);

    EXPECT_EQ(project.dir().read("landed/releases/Demo-3.0.0+1-arm64-v8a-prod.apk"), "arm bytes");
    EXPECT_THAT(project.dir().read("landed/messages/1.json"), HasSubstr("\"Version\""));
    const std::string log = project.dir().read("landed/stand-in.log");
    // The 9 bytes are the length of "arm bytes", sent here as a single chunk.
    EXPECT_THAT(log, HasSubstr("releases/Demo-3.0.0+1-arm64-v8a-prod.apk (9 bytes in 1 chunks)"));
    EXPECT_THAT(log, HasSubstr("    Flavor: PROD\n"));
    EXPECT_THAT(log, HasSubstr("stand-in: stopped\n"));
}

}  // namespace
}  // namespace trovela
