/*
 * read_key pulls bytes one at a time from a callback that returns nullopt once input runs out, and
 * turns them into one keypress: a Key with a kind and, for plain characters, a code point. Each
 * case feeds its bytes through such a callback, then checks the kind, the character and how many
 * bytes the single call left unread.
 */
#include "interactive/keys.hpp"

#include <gtest/gtest.h>

#include <string>

namespace trovela {
namespace {

// Bytes to feed and the Key they must give; left_over counts the bytes one read_key call must
// leave unread.
struct KeyCase {
    std::string bytes;
    Key key;
    size_t left_over = 0;  // bytes not consumed
};

TEST(ReadKey, DecodesCharactersControlKeysAndEscapeSequences)
{
    using enum KeyKind;
    // The cases cover plain and multi-byte UTF-8 characters, control bytes, escape sequences in
    // both the bracket and "O" forms, and input that is cut short, malformed or unrecognised.
    // Every such case expects kind other with character 0.
    const KeyCase cases[] = {
        {"a", {character, U'a'}},
        {" ", {character, U' '}},
        {"\xC3\xA9", {character, U'é'}},
        {"\xE5\x90\x8D", {character, U'名'}},
        {"\xF0\x9F\x9A\x80", {character, U'🚀'}},
        {"\r", {enter, 0}},
        {"\n", {enter, 0}},
        {"\x7F", {backspace, 0}},
        {"\x08", {backspace, 0}},
        {"\x03", {interrupt, 0}},
        {"\x01", {home, 0}},
        {"\x05", {end, 0}},
        {"\x15", {clear_line, 0}},
        {"\t", {other, 0}},
        {"\x1b[A", {up, 0}},
        {"\x1b[B", {down, 0}},
        {"\x1b[C", {right, 0}},
        {"\x1b[D", {left, 0}},
        {"\x1bOA", {up, 0}},
        {"\x1b[H", {home, 0}},
        {"\x1b[F", {end, 0}},
        {"\x1bOH", {home, 0}},
        {"\x1b[1~", {home, 0}},
        {"\x1b[7~", {home, 0}},
        {"\x1b[4~", {end, 0}},
        {"\x1b[8~", {end, 0}},
        {"\x1b[3~", {delete_forward, 0}},
        {"\x1b[1;5C", {right, 0}},
        {"\x1b[5~", {other, 0}},
        {"\x1b", {other, 0}},      // Escape alone
        {"\x1bx", {other, 0}},     // Alt-x
        {"\xC3", {other, 0}},      // cut short
        {"\xC3(", {other, 0}},     // bad continuation byte
        {"\xC2\x85", {other, 0}},  // a C1 control character
        {"\xFF", {other, 0}},
        {"ab", {character, U'a'}, 1},  // one key at a time
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        size_t position = 0;
        // The int argument is ignored here. Returning nullopt at the end makes an unfinished
        // sequence end as other instead of waiting for more bytes.
        const Key key = read_key([&](int) -> std::optional<unsigned char> {
            if (position == c.bytes.size()) {
                return std::nullopt;
            }
            return static_cast<unsigned char>(c.bytes[position++]);
        });
        EXPECT_EQ(key.kind, c.key.kind);
        // Compared as integers so a failure prints code point numbers.
        EXPECT_EQ(static_cast<std::uint32_t>(key.character),
                  static_cast<std::uint32_t>(c.key.character));
        // Only the "ab" case leaves a byte, showing that a call stops after one key.
        EXPECT_EQ(c.bytes.size() - position, c.left_over);
    }
}

}  // namespace
}  // namespace trovela
