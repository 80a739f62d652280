// A one-line spinner on standard error: "    ⠙ latest message".
#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "core/terminal/live_line.hpp"

namespace trovela {

// The frames, shown in turn, one per tick of kLiveLineTick.
inline constexpr std::array<std::string_view, 29> kSpinnerFrames = {
    "⠁", "⠁", "⠉", "⠙", "⠚", "⠒", "⠂", "⠂", "⠒", "⠲", "⠴", "⠤", "⠄", "⠄", "⠤",
    "⠠", "⠠", "⠤", "⠦", "⠖", "⠒", "⠐", "⠐", "⠒", "⠓", "⠋", "⠉", "⠈", "⠈"};

inline constexpr size_t kSpinnerMessageLimit = 60;  // bytes

// The message a spinner shows for an output line: its printable text, cut to at most
// kSpinnerMessageLimit bytes, never inside a character.
std::string spinner_message(std::string_view line);

// Draws "    {frame in cyan} {message}" on `target` while alive, when it is a terminal;
// otherwise does nothing at all. The message starts empty.
class Spinner {
public:
    explicit Spinner(TerminalTarget target = TerminalTarget::standard_error());

    // Shows `line` (as spinner_message makes it) from the next tick on. Cheap: call it
    // as often as lines arrive.
    void set_message(std::string_view line);

    // Stops the spinner and removes its line. The destructor does the same.
    void finish_and_clear() { m_line.finish(LiveLine::Ending::clear); }

private:
    std::string render(size_t tick);

    std::mutex m_mutex;
    std::string m_message;
    size_t m_message_columns = 0;  // room for the message on the line
    LiveLine m_line;               // last: its ticker reads the members above
};

}  // namespace trovela
