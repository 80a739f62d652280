// "Did you mean ...?": the known name nearest to a mistyped word.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovela {

// A name the user may have meant, with the line that suggests it.
struct Suggestion {
    std::string name;
    std::string hint;
};

// The number of single-character insertions, deletions, substitutions and swaps of two
// neighbours that turn `a` into `b`, ignoring ASCII case.
size_t typo_distance(std::string_view a, std::string_view b);

// The hint of the candidate whose name is nearest to `word`, when it is close enough to be
// a typo of it (a distance of at most a third of the word's length, and at least one); the
// first of equally near candidates wins. Nothing when no name is that close.
std::optional<std::string> nearest_suggestion(std::string_view word,
                                              const std::vector<Suggestion>& candidates);

}  // namespace trovela
