// The manual page trovela(1), written from the command table, so that it says what
// `--help` says.
#pragma once

#include <string>

namespace trovela {

// The page in roff with the man macros.
std::string man_page();

}  // namespace trovela
