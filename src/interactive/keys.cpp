// Decoding the bytes a terminal sends for one key press.
#include "interactive/keys.hpp"

#include <string>

#include "core/text/utf8.hpp"

namespace trovela {

namespace {

// The rest of an escape sequence arrives at once; a lone Escape is followed by nothing.
constexpr int kSequenceTimeoutMs = 50;

// A Key of a non-character kind carries 0 as its character.
Key key(KeyKind kind)
{
    return Key{kind, 0};
}

// After ESC "[" or ESC "O": the parameters and the final byte.
Key read_sequence(const ByteReader& next_byte)
{
    // Bytes before the final byte, such as digits and ';', are kept as parameters; ESC [ 3 ~ gives
    // parameters "3" and final '~', which is delete_forward.
    std::string parameters;
    while (true) {
        const auto byte = next_byte(kSequenceTimeoutMs);
        // A sequence that stops arriving within the timeout is reported as other, and its bytes
        // are dropped.
        if (!byte) {
            return key(KeyKind::other);
        }
        if (*byte >= 0x40 && *byte <= 0x7E) {
            switch (*byte) {
                case 'A':
                    return key(KeyKind::up);
                case 'B':
                    return key(KeyKind::down);
                case 'C':
                    return key(KeyKind::right);
                case 'D':
                    return key(KeyKind::left);
                case 'H':
                    return key(KeyKind::home);
                case 'F':
                    return key(KeyKind::end);
                case '~':
                    if (parameters == "1" || parameters == "7") {
                        return key(KeyKind::home);
                    }
                    if (parameters == "4" || parameters == "8") {
                        return key(KeyKind::end);
                    }
                    if (parameters == "3") {
                        return key(KeyKind::delete_forward);
                    }
                    return key(KeyKind::other);
                default:
                    return key(KeyKind::other);
            }
        }
        // The size check runs before the append, so at most 17 parameter bytes are collected
        // before the sequence is abandoned; a control byte also ends it as other.
        if (*byte < 0x20 || parameters.size() > 16) {
            return key(KeyKind::other);
        }
        parameters += static_cast<char>(*byte);
    }
}

Key read_escape(const ByteReader& next_byte)
{
    const auto byte = next_byte(kSequenceTimeoutMs);
    // Only ESC [ and ESC O start a sequence; any other byte after ESC is consumed and the press
    // counts as other.
    if (byte && (*byte == '[' || *byte == 'O')) {
        return read_sequence(next_byte);
    }
    return key(KeyKind::other);  // Escape alone, or Alt with a key
}

Key read_character(unsigned char lead, const ByteReader& next_byte)
{
    // A length of 0 means `lead` cannot start a UTF-8 sequence, for example a stray continuation
    // byte.
    const int length = utf8::sequence_length(lead);
    if (length == 0) {
        return key(KeyKind::other);
    }
    std::string bytes(1, static_cast<char>(lead));
    // Continuation bytes come with the short timeout; a truncated character is reported as other.
    while (bytes.size() < static_cast<size_t>(length)) {
        const auto byte = next_byte(kSequenceTimeoutMs);
        if (!byte) {
            return key(KeyKind::other);
        }
        bytes += static_cast<char>(*byte);
    }
    if (!is_valid_utf8(bytes)) {
        return key(KeyKind::other);
    }
    const char32_t character = utf8::decode(bytes).front();
    // The check runs on the decoded value, so a two-byte encoding of U+0080 to U+009F never
    // reaches the caller as text.
    if (character >= 0x80 && character < 0xA0) {
        return key(KeyKind::other);  // C1 control characters
    }
    return Key{KeyKind::character, character};
}

}  // namespace

Key read_key(const ByteReader& next_byte)
{
    // Only the first byte is read with -1 instead of kSequenceTimeoutMs; an empty result is
    // reported as other.
    const auto first = next_byte(-1);
    if (!first) {
        return key(KeyKind::other);
    }
    const unsigned char byte = *first;
    switch (byte) {
        // Ctrl-C interrupts, CR and LF both mean Enter, DEL and BS both mean Backspace, and
        // Ctrl-A, Ctrl-E and Ctrl-U give home, end and clear_line.
        case 0x03:
            return key(KeyKind::interrupt);
        case '\r':
        case '\n':
            return key(KeyKind::enter);
        case 0x7F:
        case 0x08:
            return key(KeyKind::backspace);
        case 0x01:
            return key(KeyKind::home);
        case 0x05:
            return key(KeyKind::end);
        case 0x15:
            return key(KeyKind::clear_line);
        case 0x1B:
            return read_escape(next_byte);
        default:
            break;
    }
    // Every other control byte, tab among them, is ignored as other; bytes from 0x20 upward start
    // a character.
    if (byte < 0x20) {
        return key(KeyKind::other);
    }
    return read_character(byte, next_byte);
}

}  // namespace trovela
