// The heartbeat of a quiet build command: its line, and when it comes.
#include "build/heartbeat.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace trovela {
namespace {

using namespace std::chrono_literals;

TEST(Heartbeat, LineShowsTheTimeAndTheLinesSoFar)
{
    struct Case {
        std::chrono::seconds elapsed;
        std::uint64_t lines;
        const char* line;
    };
    const Case cases[] = {
        {30s, 0, "  … still running (30s, no output yet)"},
        {90s, 4210, "  … still running (1m 30s, 4,210 lines of output)"},
        {60s, 1, "  … still running (1m 0s, 1 line of output)"},
        {7530s, 1234567, "  … still running (2h 5m 30s, 1,234,567 lines of output)"},
        {45s, 999, "  … still running (45s, 999 lines of output)"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(heartbeat_line(test.elapsed, test.lines), test.line);
    }
}

// Collects the lines a heartbeat writes.
class Lines {
public:
    Heartbeat::Write writer()
    {
        return [this](const std::string& line) {
            const std::lock_guard lock(m_mutex);
            m_lines.push_back(line);
        };
    }
    [[nodiscard]] size_t count()
    {
        const std::lock_guard lock(m_mutex);
        return m_lines.size();
    }
    [[nodiscard]] std::string last()
    {
        const std::lock_guard lock(m_mutex);
        return m_lines.back();
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// Waits until `lines` holds `wanted` lines; the test fails when that takes very long.
void wait_for(Lines& lines, size_t wanted)
{
    for (int i = 0; i < 20000 && lines.count() < wanted; ++i) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_GE(lines.count(), wanted);
}

TEST(Heartbeat, BeatsWhileNothingVisibleArrivesAndCountsTheLines)
{
    Lines lines;
    Heartbeat heartbeat(5ms, lines.writer());
    heartbeat.saw_output("compiling\nlinking\n");
    heartbeat.saw_output("  \n\t\n");  // white space only still counts its lines
    wait_for(lines, 2);
    EXPECT_TRUE(lines.last().ends_with(", 4 lines of output)")) << lines.last();
}

// Without a terminal the command's output never reaches the log, so a chatty command must
// not keep the log silent: output arriving far more often than the interval delays no beat.
TEST(Heartbeat, BeatsWhileOutputKeepsFlowing)
{
    Lines lines;
    Heartbeat heartbeat(50ms, lines.writer());
    for (int i = 0; i < 20000 && lines.count() < 2; ++i) {
        heartbeat.saw_output("compiling\n");
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_GE(lines.count(), 2U);
    EXPECT_TRUE(lines.last().ends_with(" lines of output)")) << lines.last();
}

}  // namespace
}  // namespace trovela
