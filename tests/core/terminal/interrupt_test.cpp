// The ending signals on a real pseudo-terminal: each case runs in a child process, which
// the signal ends.
#include "core/terminal/interrupt.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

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

}  // namespace
}  // namespace trovela
