// Cargo's version requirements, for versions without a pre-release part.
#include "version/cargo_requirement.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

#include "core/text/text.hpp"

namespace trovela {

namespace {

using Triple = std::array<std::uint64_t, 3>;

// The versions a comparator allows: from `low` (inclusive) up to `high` (exclusive).
struct Range {
    // The defaults, 0.0.0 with no upper bound, allow every version; this is the range of a bare
    // "*".
    Triple low{0, 0, 0};
    std::optional<Triple> high;
};

struct Partial {
    std::vector<std::uint64_t> parts;  // one to three numbers, the given ones
};

std::optional<Partial> parse_partial(std::string_view text)
{
    Partial partial;
    while (true) {
        const size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        if (part == "*" || part == "x" || part == "X") {
            // A wildcard ends the version: "1.*" and "1.*.*" mean "1".
            return partial.parts.empty() && dot != std::string_view::npos ? std::nullopt
                                                                          : std::optional(partial);
        }
        std::uint64_t number = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number);
        if (part.empty() || error != std::errc() || end != part.data() + part.size() ||
            partial.parts.size() == 3) {
            return std::nullopt;
        }
        partial.parts.push_back(number);
        if (dot == std::string_view::npos) {
            return partial;
        }
        text.remove_prefix(dot + 1);
    }
}

// Fills the given numbers in order and leaves the missing ones at zero: [1, 2] becomes 1.2.0.
Triple lowest(const Partial& partial)
{
    Triple triple{0, 0, 0};
    for (size_t i = 0; i < partial.parts.size(); ++i) {
        triple[i] = partial.parts[i];
    }
    return triple;
}

// The first version past every version that `partial` names ("1.2" -> 1.3.0).
std::optional<Triple> past(const Partial& partial)
{
    // An empty partial, a bare wildcard, names every version, so there is no version past it.
    if (partial.parts.empty()) {
        return std::nullopt;
    }
    Triple triple = lowest(partial);
    const size_t last = partial.parts.size() - 1;
    ++triple[last];
    for (size_t i = last + 1; i < 3; ++i) {
        triple[i] = 0;
    }
    return triple;
}

Partial first_parts(const Partial& partial, size_t count)
{
    Partial result;
    for (size_t i = 0; i < count && i < partial.parts.size(); ++i) {
        result.parts.push_back(partial.parts[i]);
    }
    return result;
}

// Up to the first non-zero given number: ^1.2.3 < 2.0.0, ^0.2.3 < 0.3.0, ^0.0.3 < 0.0.4,
// ^0.0 < 0.1.0, ^0 < 1.0.0.
std::optional<Triple> caret_high(const Partial& partial)
{
    // Skips leading zeros, but never the last given number. For ^0.2.3, keep stops at 1, [0, 2] is
    // kept, and past gives 0.3.0. For ^0.0, the loop ends at keep 1 because keep + 1 < 2 fails,
    // and past([0, 0]) gives 0.1.0.
    size_t keep = 0;
    while (keep + 1 < partial.parts.size() && partial.parts[keep] == 0) {
        ++keep;
    }
    return past(first_parts(partial, keep + 1));
}

std::optional<Range> comparator_range(std::string_view text)
{
    text = trim(text);
    std::string_view op;
    // The two-character operators are tried before their one-character prefixes, so ">=1" is not
    // read as ">" followed by "=1".
    for (const std::string_view candidate : {">=", "<=", ">", "<", "=", "^", "~"}) {
        if (text.starts_with(candidate)) {
            op = candidate;
            break;
        }
    }
    const auto partial = parse_partial(trim(text.substr(op.size())));
    if (!partial) {
        return std::nullopt;
    }
    const Partial& p = *partial;
    if (p.parts.empty()) {
        // A lone "*" allows every version, but an operator in front of it (">=*") makes the
        // comparator unreadable.
        return op.empty() ? std::optional(Range{}) : std::nullopt;  // "*"
    }
    const bool wildcard = text.find_first_of("*xX") != std::string_view::npos;
    // A bare version without a wildcard is a caret requirement. A bare one with a wildcard, or one
    // with "=", covers exactly what it names: "1.2.*" and "=1.2" both give [1.2.0, 1.3.0).
    if (op.empty() && !wildcard) {
        op = "^";
    }
    if (op.empty() || op == "=") {
        return Range{lowest(p), past(p)};
    }
    if (op == "^") {
        return Range{lowest(p), caret_high(p)};
    }
    if (op == "~") {
        return Range{lowest(p), past(first_parts(p, 2))};
    }
    if (op == ">=") {
        return Range{lowest(p), std::nullopt};
    }
    if (op == ">") {
        // ">1.2.3" starts at 1.2.4. ">1.2" starts past every 1.2.x, at 1.3.0. p.parts is not empty
        // here, so past always has a value.
        return Range{
            p.parts.size() == 3 ? Triple{p.parts[0], p.parts[1], p.parts[2] + 1} : *past(p),
            std::nullopt};
    }
    if (op == "<") {
        // "<1.2" stops before 1.2.0, the lowest version it names.
        return Range{{0, 0, 0}, lowest(p)};
    }
    // "<=": up to and including every version the partial names.
    return Range{{0, 0, 0},
                 p.parts.size() == 3 ? Triple{p.parts[0], p.parts[1], p.parts[2] + 1} : *past(p)};
}

}  // namespace

// Intersects the comparators split at commas. Each one must be readable, so one unreadable
// comparator gives nothing even when an earlier one already ruled the version out. An empty
// requirement is also unreadable. Example: ">=1, <3" with 2.5.0 gives [1.0.0, none) and then
// [0.0.0, 3.0.0), and both allow it, so the result is true.
std::optional<bool> cargo_requirement_allows(std::string_view requirement, const Version& version)
{
    const Triple wanted{version.major, version.minor, version.patch};
    bool allowed = true;
    std::string_view rest = requirement;
    while (true) {
        const size_t comma = rest.find(',');
        const auto range = comparator_range(rest.substr(0, comma));
        if (!range) {
            return std::nullopt;
        }
        // std::array compares element by element, so major, then minor, then patch decide: 1.10.0
        // is above 1.9.5.
        allowed = allowed && range->low <= wanted && (!range->high || wanted < *range->high);
        if (comma == std::string_view::npos) {
            return allowed;
        }
        rest.remove_prefix(comma + 1);
    }
}

}  // namespace trovela
