#include "core/terminal/spinner.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/text/text.hpp"

namespace trovela {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(SpinnerMessage, CutsAtSixtyBytesNeverInsideACharacter)
{
    const std::string ascii_100(100, 'a');
    const std::string a59(59, 'a');
    const std::string a58(58, 'a');
    const struct {
        std::string line;
        std::string expected;
    } cases[] = {
        {"short line", "short line"},
        {ascii_100, std::string(60, 'a')},
        {std::string(60, 'b'), std::string(60, 'b')},
        {a59 + "é and more", a59},                         // "é" would take bytes 60 and 61
        {a58 + "€ and more", a58},                         // "€" would take bytes 59 to 61
        {a58 + "é and more", a58 + "é"},                   // "é" ends exactly at byte 60
        {"\x1b[1;32mgreen\x1b[0m\tdone\r", "green done"},  // drawn safely on one line
        {"bell\a and \xc2\x85 C1", "bell and  C1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spinner_message(c.line), c.expected) << c.line;
    }
}

TEST(Utf8Prefix, CountsCharactersNotBytes)
{
    EXPECT_EQ(utf8_prefix_characters("héllo wörld", 4), "héll");
    EXPECT_EQ(utf8_prefix_characters("€€", 5), "€€");
    EXPECT_EQ(utf8_prefix_characters("abc", 0), "");
    EXPECT_EQ(utf8_prefix("€", 2), "");
}

// A pipe standing in for a terminal, so that what is drawn can be read back.
class FakeTerminal {
public:
    FakeTerminal()
    {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        m_read = ends[0];
        m_write = ends[1];
        ::fcntl(m_read, F_SETFL, O_NONBLOCK);
    }
    ~FakeTerminal()
    {
        ::close(m_read);
        ::close(m_write);
    }
    TerminalTarget target(size_t width = 80) const { return {m_write, true, width}; }
    // Everything drawn so far.
    const std::string& drawn()
    {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(m_read, buffer, sizeof buffer)) > 0) {
            m_drawn.append(buffer, static_cast<size_t>(got));
        }
        return m_drawn;
    }
    // Waits (a few seconds at most, for a busy machine) until `part` has been drawn.
    void wait_for(const std::string& part)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (drawn().find(part) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    std::string m_drawn;
    int m_read = -1;
    int m_write = -1;
};

size_t count_of(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) {
        ++count;
    }
    return count;
}

TEST(Spinner, RedrawsAtTheTickRateHoweverManyMessagesArrive)
{
    FakeTerminal terminal;
    const auto started = std::chrono::steady_clock::now();
    {
        Spinner spinner(terminal.target());
        for (int i = 0; i < 200000; ++i) {
            spinner.set_message("compiling unit " + std::to_string(i));
        }
        terminal.wait_for(" compiling unit 199999\x1b[K");
        spinner.finish_and_clear();
    }
    const auto ticks = (std::chrono::steady_clock::now() - started) / kLiveLineTick;
    const std::string drawn = terminal.drawn();

    // Cursor hidden and line wrapping off first; both back and the line erased at the end.
    EXPECT_THAT(drawn, StartsWith("\x1b[?25l\x1b[?7l\r    "));
    EXPECT_THAT(drawn, EndsWith("\r\x1b[K\x1b[?7h\x1b[?25h"));
    EXPECT_THAT(drawn, HasSubstr(" compiling unit 199999\x1b[K"));
    // One frame when it starts, then one per tick at most; the last "\x1b[K" erases.
    const size_t frames = count_of(drawn, "\x1b[K") - 1;
    EXPECT_LE(frames, static_cast<size_t>(ticks) + 2);
}

TEST(Spinner, KeepsTheMessageWithinTheTerminalWidth)
{
    FakeTerminal terminal;
    {
        Spinner spinner(terminal.target(20));
        spinner.set_message("a message far longer than twenty columns");
        terminal.wait_for(" a message far");
    }
    const std::string drawn = terminal.drawn();
    // 4 spaces, the frame and a space leave 13 of the 20 columns, one kept free.
    EXPECT_THAT(drawn, HasSubstr(" a message far\x1b[K"));
    EXPECT_THAT(drawn, ::testing::Not(HasSubstr("longer")));
}

TEST(Spinner, DrawsNothingWhenNotATerminal)
{
    FakeTerminal terminal;
    TerminalTarget target = terminal.target();
    target.is_terminal = false;
    {
        Spinner spinner(target);
        spinner.set_message("hidden");
        std::this_thread::sleep_for(kLiveLineTick * 2);
    }
    EXPECT_EQ(terminal.drawn(), "");
}

}  // namespace
}  // namespace trovela
