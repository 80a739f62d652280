// Whether a Cargo version requirement ("^1.2", "~0.9.4", ">=1, <3", "1.*") lets a version in.
#pragma once

#include <optional>
#include <string_view>

#include "version/version.hpp"

namespace trovela {

// True when every comparator of `requirement` allows the three-number form of `version`,
// following Cargo's rules (a bare version is a caret requirement). Nothing when the
// requirement cannot be read here (pre-release parts, unknown syntax): no guess is made.
std::optional<bool> cargo_requirement_allows(std::string_view requirement, const Version& version);

}  // namespace trovela
