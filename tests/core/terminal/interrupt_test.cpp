// The ending signals on a real pseudo-terminal: each case runs in a child process, which
// the signal ends.
#include "core/terminal/interrupt.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/terminal/console.hpp"
#include "core/terminal/spinner.hpp"
#include "support/pty_session.hpp"

namespace trovela {
namespace {

using ::testing::HasSubstr;
using testing::PtySession;

// The terminal as a live line found it: cursor shown, line wrapping back on.
void expect_terminal_restored(const PtySession& session, int signal_number)
{
    const std::string& output = session.output();
    const size_t wrap_off = output.rfind("\x1b[?7l");
    ASSERT_NE(wrap_off, std::string::npos) << signal_number;
    EXPECT_THAT(output.substr(wrap_off), HasSubstr("\x1b[?7h")) << signal_number;
    EXPECT_TRUE(session.cursor_visible()) << signal_number;
}

TEST(Interrupt, EndingSignalRestoresTheTerminalUnderALiveLine)
{
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        PtySession session(
            [signal_number] {
                Spinner spinner;
                spinner.set_message("compiling");
                ::raise(signal_number);
                return 0;  // not reached: the signal ends the program
            },
            {});
        EXPECT_EQ(session.wait(), 128 + signal_number);
        expect_terminal_restored(session, signal_number);
    }
}

TEST(Interrupt, HeldSignalIsRecordedAtTheCheckpointAndSetsTheExitStatus)
{
    PtySession session(
        [] {
            interrupt::HeldSignals held;
            ::raise(SIGHUP);
            if (interrupt::pending()) {
                return 1;  // held back until the checkpoint
            }
            try {
                held.checkpoint();
            } catch (const interrupt::Interrupted&) {
                return interrupt::exit_status();
            }
            return 2;
        },
        {});
    EXPECT_EQ(session.wait(), 128 + SIGHUP);
}

TEST(Interrupt, SecondSignalWhileHeldEndsTheProgramDuringAStalledCall)
{
    PtySession session(
        [] {
            interrupt::HeldSignals held;
            ::kill(::getpid(), SIGTERM);  // as another process sends it
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!interrupt::pending() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ::kill(::getpid(), SIGTERM);
            // A call that does not come back for a long time, with no other thread around.
            std::this_thread::sleep_for(std::chrono::seconds(20));
            return 0;
        },
        {});
    EXPECT_EQ(session.wait(), 128 + SIGTERM);
}

}  // namespace
}  // namespace trovela
