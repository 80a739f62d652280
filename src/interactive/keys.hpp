// Keys read from a terminal in raw mode, decoded from the bytes it sends.
#pragma once

#include <functional>
#include <optional>

namespace trovela {

enum class KeyKind {
    character,  // a printable character (space included), in `character`
    enter,
    backspace,
    delete_forward,
    left,
    right,
    up,
    down,
    home,
    end,
    clear_line,  // Ctrl-U
    interrupt,   // Ctrl-C
    other,       // anything the prompts ignore
};

struct Key {
    KeyKind kind = KeyKind::other;
    char32_t character = 0;

    friend bool operator==(const Key&, const Key&) = default;
};

// The next byte of input, waiting at most `timeout_ms` milliseconds (forever when
// negative); nothing when the time ran out.
using ByteReader = std::function<std::optional<unsigned char>(int timeout_ms)>;

// Reads one key: a UTF-8 character, a control key, or an escape sequence of the arrow,
// Home, End and Delete keys (both the CSI and the SS3 forms). A lone Escape, an unknown
// sequence and malformed UTF-8 give KeyKind::other.
Key read_key(const ByteReader& next_byte);

}  // namespace trovela
