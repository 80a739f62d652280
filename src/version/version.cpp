// Version parsing, rendering and bump arithmetic.
#include "version/version.hpp"

#include <fmt/format.h>

#include <limits>

#include "core/error.hpp"
#include "core/text/regex.hpp"
#include "core/text/text.hpp"

namespace trovela {

namespace {

// 4294967295, the ceiling for every version number.
constexpr std::uint32_t kLargest = std::numeric_limits<std::uint32_t>::max();

// Decimal text to a 32-bit number, left to right: the first fault found is reported.
std::uint32_t to_number(std::string_view digits)
{
    // The 64-bit accumulator is checked after each digit, so it never exceeds 10×4294967295+9. For
    // example, "4294967296" fails on its last digit.
    std::uint64_t value = 0;
    for (const char c : digits) {
        // This rejects any character that is not an ASCII digit.
        if (c < '0' || c > '9') {
            throw Error("invalid digit found in string");
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > kLargest) {
            throw Error("number too large to fit in target type");
        }
    }
    return static_cast<std::uint32_t>(value);
}

std::uint32_t raised(std::uint32_t number, std::string_view component, const Version& version)
{
    // The check runs before adding one, so a number never wraps to 0. The message quotes the
    // version being bumped.
    if (number == kLargest) {
        throw Error(
            fmt::format("Cannot bump version {}: its {} number already holds the largest value, {}",
                        version_text(version), component, kLargest));
    }
    return number + 1;
}

}  // namespace

Version parse_version(std::string_view text)
{
    // The patterns are compiled once. The build form is tried first, and both are anchored, so
    // trailing text fails.
    static const Regex with_build = Regex::compile(R"(^(\d+)\.(\d+)\.(\d+)\+(\d+)$)");
    static const Regex without_build = Regex::compile(R"(^(\d+)\.(\d+)\.(\d+)$)");
    std::optional<RegexMatch> match = with_build.search(text);
    if (!match) {
        match = without_build.search(text);
    }
    if (!match) {
        throw Error(fmt::format("Invalid version format: '{}'. Expected: X.Y.Z or X.Y.Z+B", text));
    }
    Version version;
    version.major = to_number(*match->group(1));
    version.minor = to_number(*match->group(2));
    version.patch = to_number(*match->group(3));
    // Group 4 takes part only when the build form matched.
    if (const auto build = match->group(4)) {
        version.build = to_number(*build);
    }
    return version;
}

std::string version_text(const Version& version)
{
    if (version.build) {
        return fmt::format("{}.{}.{}+{}", version.major, version.minor, version.patch,
                           *version.build);
    }
    return semver_text(version);
}

std::string semver_text(const Version& version)
{
    return fmt::format("{}.{}.{}", version.major, version.minor, version.patch);
}

BumpType parse_bump_type(std::string_view text)
{
    // "M" is checked before lowering because lowercase "m" means minor; "MAJOR" still lowers to
    // "major".
    if (text == "M") {
        return BumpType::Major;
    }
    const std::string lowered = ascii_lower(text);
    if (lowered == "build" || lowered == "b") {
        return BumpType::Build;
    }
    if (lowered == "patch" || lowered == "p") {
        return BumpType::Patch;
    }
    if (lowered == "minor" || lowered == "m") {
        return BumpType::Minor;
    }
    if (lowered == "major") {
        return BumpType::Major;
    }
    throw Error(fmt::format("Invalid bump type: '{}'. Use: build, patch, minor, or major", text));
}

std::string_view bump_type_name(BumpType type)
{
    // The enum value indexes the names, so their order must match `BumpType`.
    return kBumpTypeNames[static_cast<size_t>(type)];
}

Version apply_bump(const Version& version, BumpType type, bool build_always_increments)
{
    Version next = version;
    if (type == BumpType::Build) {
        // For example, "1.2.3+7" gives "1.2.3+8", while "1.2.3" gives "1.2.4".
        if (version.build) {
            next.build = raised(*version.build, "build", version);
        } else {
            next.patch = raised(version.patch, "patch", version);
        }
        return next;
    }
    switch (type) {
        case BumpType::Patch:
            next.patch = raised(version.patch, "patch", version);
            break;
        case BumpType::Minor:
            next.minor = raised(version.minor, "minor", version);
            next.patch = 0;
            break;
        case BumpType::Major:
            next.major = raised(version.major, "major", version);
            next.minor = 0;
            next.patch = 0;
            break;
        // This case is handled above and is listed only to complete the switch.
        case BumpType::Build:
            break;
    }
    if (version.build) {
        // For example, a minor bump of "1.2.3+7" gives "1.3.0+1", or "1.3.0+8" when
        // `build_always_increments` is set.
        next.build = build_always_increments ? raised(*version.build, "build", version) : 1;
    }
    return next;
}

}  // namespace trovela
