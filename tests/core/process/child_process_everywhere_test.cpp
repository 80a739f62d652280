// Build lines through the host's interpreter (cmd on Windows, sh elsewhere) with nothing but
// portable calls, so that the same cases check the Windows side when the tests run under Wine.
#include <gtest/gtest.h>

#include <string>

#include "core/error.hpp"
#include "core/process/process.hpp"

namespace trovela {
namespace {

bool on_windows()
{
    return kHostPlatform == Platform::windows;
}

struct Finished {
    std::string out;
    std::string err;
    ExitStatus status;
};

Finished run_line(const std::string& line, const EnvironmentAdditions& environment = {})
{
    ChildProcess child = ChildProcess::start(shell_command_for(line), environment);
    Finished finished;
    OutputLines lines;
    while (child.next_output(lines)) {
        (lines.stream == OutputStream::out ? finished.out : finished.err) += lines.text;
    }
    finished.status = child.wait();
    return finished;
}

TEST(ChildProcessEverywhere, RunsALineWithTheAddedVariablesAndSplitsItsStreams)
{
    const Finished finished = run_line(on_windows() ? "echo %GREETING% there& echo oops 1>&2"
                                                    : "echo $GREETING there; echo oops >&2",
                                       {{"GREETING", "hello world"}});
    EXPECT_TRUE(finished.status.success());
    // Line breaks come as "\n" whether the child wrote "\r\n" or not.
    EXPECT_EQ(finished.out, "hello world there\n");
    EXPECT_EQ(finished.err, on_windows() ? "oops \n" : "oops\n");
}

TEST(ChildProcessEverywhere, ReportsTheExitCode)
{
    const Finished finished = run_line(on_windows() ? "exit /b 3" : "exit 3");
    EXPECT_EQ(finished.status.code, 3);
    EXPECT_EQ(exit_status_text(finished.status), "exit status 3");
}

TEST(ChildProcessEverywhere, AProgramThatIsNotThereIsAnError)
{
    EXPECT_THROW(ChildProcess::start({"trovela-no-such-program", {}}), Error);
}

}  // namespace
}  // namespace trovela
