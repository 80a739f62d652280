// Text from outside the program (server replies, file names) made safe to print on a terminal.
//
// Such text may carry escape sequences that retitle the window, clear the screen or hide
// what was printed before; every control character is therefore replaced by U+FFFD before
// the text is shown, and bytes that are not UTF-8 become U+FFFD as well. Printable text,
// non-ASCII letters and emoji included, is kept as it is.
#pragma once

#include <string>
#include <string_view>

namespace trovela {

// `text` for a place within one line (a file name, a server's field): every C0 control
// character (tab and line feed included), DEL and every C1 control character is replaced.
std::string terminal_safe_line(std::string_view text);

// `text` that may run over several lines (an error report): as `terminal_safe_line`, except
// that line feeds and tabs stay, and a carriage return right before a line feed is dropped.
std::string terminal_safe_text(std::string_view text);

}  // namespace trovela
