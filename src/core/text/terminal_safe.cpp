// Replacing control characters and malformed bytes in text meant for a terminal.
#include "core/text/terminal_safe.hpp"

#include "core/text/utf8.hpp"
#include "core/text/utf8_lossy.hpp"

namespace trovela {

namespace {

enum class Layout { one_line, lines };

bool is_control(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

std::string replace_controls(std::string_view text, Layout layout)
{
    const std::u32string decoded = utf8::decode(utf8_lossy(text));
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < decoded.size(); ++i) {
        const char32_t c = decoded[i];
        if (layout == Layout::lines) {
            if (c == U'\n' || c == U'\t') {
                out += static_cast<char>(c);
                continue;
            }
            if (c == U'\r' && i + 1 < decoded.size() && decoded[i + 1] == U'\n') {
                continue;  // a CRLF line end reads as a line feed
            }
        }
        utf8::append(out, is_control(c) ? U'\uFFFD' : c);
    }
    return out;
}

}  // namespace

std::string terminal_safe_line(std::string_view text)
{
    return replace_controls(text, Layout::one_line);
}

std::string terminal_safe_text(std::string_view text)
{
    return replace_controls(text, Layout::lines);
}

}  // namespace trovela
