// Turning arbitrary bytes (a file name, say) into UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace trovela {

// `bytes` with every sequence that is not well-formed UTF-8 replaced by U+FFFD, one per
// maximal ill-formed part, as Unicode recommends.
std::string utf8_lossy(std::string_view bytes);

}  // namespace trovela
