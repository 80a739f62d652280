// Console key events turned into terminal bytes.
#include "core/terminal/console_keys.hpp"

#include <algorithm>
#include <string_view>

#include "core/text/utf8.hpp"

namespace trovela {

namespace {

// The sequences an xterm-like terminal sends for the same keys.
std::string_view navigation_sequence(std::uint16_t virtual_key)
{
    switch (virtual_key) {
        case ConsoleKeyDecoder::kUp:
            return "\x1b[A";
        case ConsoleKeyDecoder::kDown:
            return "\x1b[B";
        case ConsoleKeyDecoder::kRight:
            return "\x1b[C";
        case ConsoleKeyDecoder::kLeft:
            return "\x1b[D";
        case ConsoleKeyDecoder::kHome:
            return "\x1b[H";
        case ConsoleKeyDecoder::kEnd:
            return "\x1b[F";
        case ConsoleKeyDecoder::kDelete:
            return "\x1b[3~";
        default:
            return {};
    }
}

// A repeat count of 0 from a faulty console still means one key; a huge one is capped.
std::string repeated(std::string_view bytes, std::uint16_t count)
{
    std::string out;
    const int times = std::clamp<int>(count, 1, 64);
    for (int i = 0; i < times; ++i) {
        out.append(bytes);
    }
    return out;
}

}  // namespace

std::string ConsoleKeyDecoder::decode(const ConsoleKeyEvent& event)
{
    if (!event.key_down) {
        return {};
    }
    if (const auto sequence = navigation_sequence(event.virtual_key); !sequence.empty()) {
        m_high_surrogate = 0;
        return repeated(sequence, event.repeat_count);
    }
    const char16_t unit = event.unit;
    if (unit == 0) {
        return {};  // Shift, Ctrl or a function key alone
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        m_high_surrogate = unit;
        return {};
    }
    char32_t character = unit;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        if (m_high_surrogate == 0) {
            return {};  // half a pair: nothing a prompt could take
        }
        character = 0x10000 + ((static_cast<char32_t>(m_high_surrogate) - 0xD800) << 10) +
                    (static_cast<char32_t>(unit) - 0xDC00);
    }
    m_high_surrogate = 0;
    // The console reports Backspace as 0x08; terminals send DEL.
    if (event.virtual_key == kBack && character == 0x08) {
        character = 0x7F;
    }
    // Alt with a key is the Escape prefix, as terminals send it; AltGr (Ctrl and Alt together)
    // types ordinary characters.
    const bool alt = (event.control_state & (kLeftAlt | kRightAlt)) != 0;
    const bool ctrl = (event.control_state & (kLeftCtrl | kRightCtrl)) != 0;
    std::string bytes = alt && !ctrl ? std::string("\x1b") : std::string();
    utf8::append(bytes, character);
    return repeated(bytes, event.repeat_count);
}

}  // namespace trovela
