/*
 * Tests the progress bar: the 40 cells drawn for a position and total, byte sizes and remaining
 * times for people, the whole line, and what ProgressBar writes to a pipe and to a
 * pseudo-terminal. While live, the bar redraws in place with the cursor and line wrapping off.
 * finish leaves a completed line and turns both back on, and console lines printed meanwhile
 * appear above the bar.
 */
#include "core/terminal/progress_bar.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/terminal/console.hpp"
#include "support/pty_session.hpp"

namespace trovela {
namespace {

using namespace std::chrono_literals;

TEST(ProgressBar, CellsShowDonePartHeadAndRest)
{
    // Done cells are position × 40 / total rounded down, followed by a ">" head unless the bar is
    // full. For example, 50/100 gives 20 '#' then '>', and 1/100 gives no '#' and the head first.
    // A zero total or a position past the total is drawn full. UINT64_MAX/2 of UINT64_MAX gives
    // 19.99… cells, so 19, which shows the product does not overflow.
    const struct {
        std::uint64_t position;
        std::uint64_t total;
        std::string cells;
    } cases[] = {
        {0, 100, std::string(40, '-')},
        {1, 100, ">" + std::string(39, '-')},
        {50, 100, std::string(20, '#') + ">" + std::string(19, '-')},
        {99, 100, std::string(39, '#') + ">"},
        {100, 100, std::string(40, '#')},
        {150, 100, std::string(40, '#')},
        {0, 0, std::string(40, '#')},
        {UINT64_MAX / 2, UINT64_MAX, std::string(19, '#') + ">" + std::string(20, '-')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(progress_bar_cells(c.position, c.total, false), c.cells)
            << c.position << "/" << c.total;
    }
}

TEST(ProgressBar, BytesAndTimesForPeople)
{
    EXPECT_EQ(format_bytes(0), "0 B");
    EXPECT_EQ(format_bytes(1023), "1023 B");
    EXPECT_EQ(format_bytes(1536), "1.50 KiB");
    EXPECT_EQ(format_bytes(10485760), "10.00 MiB");
    EXPECT_EQ(format_bytes(3ULL << 30), "3.00 GiB");
    EXPECT_EQ(format_eta(0s), "0s");
    EXPECT_EQ(format_eta(59s), "59s");
    EXPECT_EQ(format_eta(185s), "3m 05s");
    EXPECT_EQ(format_eta(3720s), "1h 02m");
    // 25 of 100 in 10s is 10s per quarter, so the three quarters left take 30s. With nothing done
    // there is no rate, and with everything done nothing remains, and both give 0s.
    EXPECT_EQ(estimate_remaining(25, 100, 10s), 30s);
    EXPECT_EQ(estimate_remaining(0, 100, 10s), 0s);
    EXPECT_EQ(estimate_remaining(100, 100, 10s), 0s);
}

TEST(ProgressBar, LineFollowsTheTemplate)
{
    // 1024 of 4096 fills 10 of the 40 cells. 1 KiB took 2s, so the 3 KiB left take 6s at that
    // rate.
    EXPECT_EQ(progress_line(0, 1024, 4096, 2s, false),
              "⠁ [##########>-----------------------------] 1.00 KiB/4.00 KiB (6s)");
}

TEST(ProgressBar, FinishKeepsTheCompletedLineAndRestoresTheCursor)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    {
        // Draws into the pipe as if it were a 100-column terminal.
        ProgressBar bar(2048, TerminalTarget{ends[1], true, 100});
        bar.advance(1024);
        bar.finish();
    }
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    std::string drawn;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(ends[0], buffer, sizeof buffer)) > 0) {
        drawn.append(buffer, static_cast<size_t>(got));
    }
    ::close(ends[0]);
    ::close(ends[1]);
    // finish draws the full line, erases to its end and moves to a new line, then turns wrapping
    // and the cursor back on. The EndsWith check shows that nothing is written after that, even
    // when the bar is destroyed.
    EXPECT_THAT(drawn, ::testing::HasSubstr("2.00 KiB/2.00 KiB (0s)\x1b[K\n\x1b[?7h\x1b[?25h"));
    EXPECT_THAT(drawn, ::testing::EndsWith("\x1b[?25h"));
}

TEST(ProgressBar, LinesPrintedMeanwhileGoAboveTheBar)
{
    testing::PtySession session(
        [] {
            ProgressBar bar(4096);
            console::err_line("[verbose] Uploading chunk 0 (2048 bytes)");
            bar.set_position(2048);
            console::err_line("[verbose] Uploading chunk 1 (2048 bytes) {}", std::string(150, '.'));
            bar.finish();
            console::err_line("[verbose] done");
            return 0;
        },
        {});
    EXPECT_EQ(session.wait(), 0);
    const std::string screen = session.screen();
    const std::string long_line =
        "[verbose] Uploading chunk 1 (2048 bytes) " + std::string(150, '.');
    // The long line wraps at the 120 columns of the terminal instead of being cut.
    const std::string expected_before_bar = "[verbose] Uploading chunk 0 (2048 bytes)\n" +
                                            long_line.substr(0, 120) + "\n" +
                                            long_line.substr(120) + "\n";
    EXPECT_THAT(screen, ::testing::StartsWith(expected_before_bar));
    // The finished bar stays on screen, and lines printed after finish follow it.
    EXPECT_THAT(screen, ::testing::EndsWith("] 4.00 KiB/4.00 KiB (0s)\n[verbose] done\n"));
    EXPECT_TRUE(session.cursor_visible());
}

}  // namespace
}  // namespace trovela
