// Labelling a name by a table of rules: the first rule that holds gives the label.
#pragma once

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>

namespace trovela {

// One rule of a table: the text ends with, or contains, one of the needles.
struct LabelRule {
    enum class Test { ends_with, contains };

    Test test;
    std::array<std::string_view, 4> needles;  // unused places stay empty
    std::string_view label;

    [[nodiscard]] bool holds(std::string_view text) const
    {
        return std::any_of(needles.begin(), needles.end(), [&](std::string_view needle) {
            return !needle.empty() &&
                   (test == Test::ends_with ? text.ends_with(needle)
                                            : text.find(needle) != std::string_view::npos);
        });
    }
};

// The label of the first rule that holds for `text`, else `fallback`.
inline std::string label_of(std::span<const LabelRule> rules, std::string_view text,
                            std::string_view fallback)
{
    const auto found = std::find_if(rules.begin(), rules.end(),
                                    [&](const LabelRule& rule) { return rule.holds(text); });
    return std::string(found == rules.end() ? fallback : found->label);
}

}  // namespace trovela
