// "Did you mean ...?" by edit distance.
#include "core/text/suggestion.hpp"

#include <algorithm>

#include "core/text/text.hpp"

namespace trovela {

size_t typo_distance(std::string_view a, std::string_view b)
{
    // Both words are lowered first, so "Teh" and "the" differ by one swap, a distance of 1.
    const std::string x = ascii_lower(a);
    const std::string y = ascii_lower(b);
    // Three rows of the usual table suffice: a swap looks two rows back.
    std::vector<size_t> before_previous(y.size() + 1);
    std::vector<size_t> previous(y.size() + 1);
    std::vector<size_t> current(y.size() + 1);
    for (size_t j = 0; j <= y.size(); ++j) {
        previous[j] = j;
    }
    // At the start of row i, `previous` holds row i-1 and `before_previous` row i-2; the two swaps
    // at the end rotate the three buffers, so `current` reuses the oldest storage.
    for (size_t i = 1; i <= x.size(); ++i) {
        current[0] = i;
        for (size_t j = 1; j <= y.size(); ++j) {
            const size_t substitution = previous[j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1]) {
                current[j] = std::min(current[j], before_previous[j - 2] + 1);
            }
        }
        std::swap(before_previous, previous);
        std::swap(previous, current);
    }
    // After the last swap the final row sits in `previous`; with an empty `a` that is row 0, so
    // the result is the length of `b`.
    return previous[y.size()];
}

std::optional<std::string> nearest_suggestion(std::string_view word,
                                              const std::vector<Suggestion>& candidates)
{
    // A six-letter word gets a limit of 2, and any word of up to five letters gets 1.
    const size_t limit = std::max<size_t>(1, word.size() / 3);
    const Suggestion* nearest = nullptr;
    // Starting one past the limit lets only distances within it win, and the strict comparison
    // keeps the first of equally near candidates.
    size_t nearest_distance = limit + 1;
    for (const Suggestion& candidate : candidates) {
        const size_t distance = typo_distance(word, candidate.name);
        if (distance < nearest_distance) {
            nearest = &candidate;
            nearest_distance = distance;
        }
    }
    if (nearest == nullptr) {
        return std::nullopt;
    }
    return nearest->hint;
}

}  // namespace trovela
