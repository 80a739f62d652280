/*
 * Tests finding the charset parameter of a Content-Type value and decoding bytes to UTF-8 by that
 * charset. A byte order mark takes precedence over the charset, and ill-formed input is replaced
 * by U+FFFD.
 */
#include "core/text/charset.hpp"

#include <gtest/gtest.h>

namespace trovela {
namespace {

TEST(CharsetOfContentType, FindsTheParameterWhereverItIs)
{
    // The name comes back lowercased. It is found after other parameters, with spaces around "="
    // allowed, and quotes and backslash escapes are removed. A "charset=" inside another
    // parameter's quoted value is ignored. A missing value gives "".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"application/json", ""},
        {"text/html; charset=UTF-8", "utf-8"},
        {"text/html;charset=ISO-8859-1", "iso-8859-1"},
        {"text/plain; format=flowed; CHARSET = \"Windows-1252\" ; x=y", "windows-1252"},
        {"text/plain; name=\"a;charset=koi8-r\"; charset=latin1", "latin1"},
        {"text/plain; charset=\"utf\\-8\"", "utf-8"},
        {"text/plain; charset", ""},
        {"text/plain; charset=", ""},
        {"", ""},
    };
    for (const auto& [content_type, charset] : cases) {
        EXPECT_EQ(charset_of_content_type(content_type), charset) << content_type;
    }
}

TEST(DecodeToUtf8, ReplacesEachIllFormedSubsequenceOnce)
{
    const std::string r = "\xEF\xBF\xBD";
    // Each longest valid prefix of a sequence becomes one replacement character, and a byte that
    // can neither start nor continue one becomes its own. So "\xE2\x9C" gives one, and the
    // surrogate's three bytes give three.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain ✓", "plain ✓"},
        {"\xFF", r},
        {"a\xC3", "a" + r},                        // cut off at the end
        {"\xE2\x9C", r},                           // two bytes of a three-byte character
        {"\xE2\x9Cx", r + "x"},                    // the misfit starts anew
        {"\xC0\xAF", r + r},                       // an overlong form: no valid prefix
        {"\xED\xA0\x80", r + r + r},               // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},       // above U+10FFFF
        {"\xF0\x9F\x98", r},                       // the start of an emoji
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // the whole emoji
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(decode_to_utf8(bytes, ""), text);
        // An empty charset and "UTF-8" decode the same way.
        EXPECT_EQ(decode_to_utf8(bytes, "UTF-8"), text);
    }
}

TEST(DecodeToUtf8, FollowsTheCharsetAndTheByteOrderMark)
{
    struct Case {
        std::string bytes;
        std::string charset;
        std::string text;
    };
    // A BOM overrides both a declared charset and an empty one. An odd byte left at the end of
    // UTF-16 becomes U+FFFD, and an unknown charset name falls back to UTF-8.
    const std::vector<Case> cases = {
        {"caf\xE9", "iso-8859-1", "café"},
        {"\x80\x9F\xA0\xFF", "us-ascii", "€Ÿ\u00A0ÿ"},  // windows-1252, as the web reads them
        {"\x81", "latin1", "\u0081"},
        {std::string("\x3D\xD8\x00\xDE", 4), "utf-16le", "😀"},
        {std::string("\xD8\x3D\xDE\x00", 4), "utf-16be", "😀"},
        {std::string("\x00\xD8x", 3), "utf-16le", "\uFFFD\uFFFD"},  // lone surrogate, odd byte
        {"\xA4", "iso-8859-15", "€"},
        {"\x82\xA0", "shift_jis", "あ"},
        {"\x82", "shift_jis", "\uFFFD"},
        {"\xEF\xBB\xBF"
         "caf\xC3\xA9",
         "iso-8859-1", "café"},  // the BOM wins
        {"\xFF\xFE" + std::string("o\0k\0", 4), "", "ok"},
        {"\xFE\xFF" + std::string("\0o\0k", 4), "utf-8", "ok"},
        {"\xC3\xA9", "x-unknown-charset", "é"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_to_utf8(c.bytes, c.charset), c.text) << c.charset;
    }
}

}  // namespace
}  // namespace trovela
