/*
 * Tests ConsoleKeyDecoder, which turns console key events (pressed flag, repeat count, virtual
 * key, UTF-16 unit, control-key flags) into the bytes a terminal would send. It also checks that
 * read_key, the prompt reader, reads those bytes back as the expected Key. A decoder keeps state
 * between calls to join surrogate pairs, so the table tests use a fresh one for each case.
 */
#include "core/terminal/console_keys.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "interactive/keys.hpp"

namespace trovela {
namespace {

using Decoder = ConsoleKeyDecoder;

// Makes a pressed key with one repeat. A zero unit means the key types no character, so arrows and
// the like are mapped by their virtual key alone.
ConsoleKeyEvent key(std::uint16_t virtual_key, char16_t unit = 0, std::uint32_t control = 0)
{
    return {true, 1, virtual_key, unit, control};
}

TEST(ConsoleKeyDecoder, TurnsKeyEventsIntoTheBytesOfATerminal)
{
    // Left Alt puts ESC before the character, while right Alt with left Ctrl, as AltGr arrives,
    // yields the plain character. Keys with neither a character nor a mapping, such as Shift or a
    // function key, give nothing, and so does a release.
    const struct {
        const char* name;
        ConsoleKeyEvent event;
        std::string bytes;
    } cases[] = {
        {"letter", key('A', u'a'), "a"},
        {"accented letter", key(0xDE, u'\u00E9'), "\xC3\xA9"},
        {"up", key(Decoder::kUp), "\x1b[A"},
        {"down", key(Decoder::kDown), "\x1b[B"},
        {"right", key(Decoder::kRight), "\x1b[C"},
        {"left", key(Decoder::kLeft), "\x1b[D"},
        {"home", key(Decoder::kHome), "\x1b[H"},
        {"end", key(Decoder::kEnd), "\x1b[F"},
        {"delete", key(Decoder::kDelete), "\x1b[3~"},
        {"backspace", key(Decoder::kBack, u'\b'), "\x7f"},
        {"enter", key(Decoder::kReturn, u'\r'), "\r"},
        {"escape", key(Decoder::kEscape, u'\x1b'), "\x1b"},
        {"ctrl-c", key('C', u'\x03', Decoder::kLeftCtrl), "\x03"},
        {"ctrl-u", key('U', u'\x15', Decoder::kRightCtrl), "\x15"},
        {"alt-x", key('X', u'x', Decoder::kLeftAlt), "\x1bx"},
        {"altgr-@ types the character", key('Q', u'@', Decoder::kRightAlt | Decoder::kLeftCtrl),
         "@"},
        {"shift alone", key(0x10), ""},
        {"function key", key(0x70), ""},
        {"key release", {false, 1, 'A', u'a', 0}, ""},
        {"repeated", {true, 3, 'A', u'a', 0}, "aaa"},
        {"repeat count 0 is one key", {true, 0, Decoder::kUp, 0, 0}, "\x1b[A"},
        {"low surrogate alone", key(0, u'\xDC00'), ""},
    };
    for (const auto& c : cases) {
        Decoder decoder;
        EXPECT_EQ(decoder.decode(c.event), c.bytes) << c.name;
    }
}

TEST(ConsoleKeyDecoder, JoinsASurrogatePairIntoOneCharacter)
{
    Decoder decoder;
    EXPECT_EQ(decoder.decode(key(0, u'\xD83D')), "");
    // The high half 0xD83D is held until the low half 0xDE00 arrives, and the two become one
    // four-byte UTF-8 character.
    EXPECT_EQ(decoder.decode(key(0, u'\xDE00')), "\xF0\x9F\x98\x80");  // U+1F600
    // A pair cut by another key is dropped, and the key still counts.
    EXPECT_EQ(decoder.decode(key(0, u'\xD83D')), "");
    EXPECT_EQ(decoder.decode(key(Decoder::kLeft)), "\x1b[D");
    // This low half has no held high half to join, so it is dropped like a lone one.
    EXPECT_EQ(decoder.decode(key(0, u'\xDE00')), "");
}

// The prompts read console keys with the same decoder as terminal bytes.
TEST(ConsoleKeyDecoder, ProducesWhatThePromptKeyReaderUnderstands)
{
    const struct {
        ConsoleKeyEvent event;
        Key expected;
    } cases[] = {
        {key(Decoder::kUp), {KeyKind::up, 0}},
        {key(Decoder::kDelete), {KeyKind::delete_forward, 0}},
        {key(Decoder::kHome), {KeyKind::home, 0}},
        {key(Decoder::kEnd), {KeyKind::end, 0}},
        {key(Decoder::kBack, u'\b'), {KeyKind::backspace, 0}},
        {key(Decoder::kReturn, u'\r'), {KeyKind::enter, 0}},
        {key('C', u'\x03', Decoder::kLeftCtrl), {KeyKind::interrupt, 0}},
        {key(0xDE, u'\u00FC'), {KeyKind::character, U'\u00FC'}},
    };
    for (const auto& c : cases) {
        Decoder decoder;
        const std::string bytes = decoder.decode(c.event);
        std::deque<unsigned char> pending(bytes.begin(), bytes.end());
        // Feeds read_key one byte per call from the decoded bytes and returns nullopt once they
        // run out; the int argument is ignored.
        const Key read = read_key([&](int) -> std::optional<unsigned char> {
            if (pending.empty()) {
                return std::nullopt;
            }
            const unsigned char byte = pending.front();
            pending.pop_front();
            return byte;
        });
        EXPECT_EQ(read.kind, c.expected.kind) << bytes;
        EXPECT_EQ(read.character, c.expected.character) << bytes;
        // read_key must take exactly the bytes of one key, so the decoder's output maps to one key
        // and nothing is left over.
        EXPECT_TRUE(pending.empty()) << bytes;
    }
}

}  // namespace
}  // namespace trovela
