// The version record, its two text forms, the bump kinds and the bump arithmetic.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trovela {

struct Version {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    std::optional<std::uint32_t> build;  // absent for three-number versions

    friend bool operator==(const Version&, const Version&) = default;
};

enum class BumpType { Build, Patch, Minor, Major };

// The name of each bump type, in the order of BumpType.
inline constexpr std::string_view kBumpTypeNames[] = {"build", "patch", "minor", "major"};

// Parses exactly "X.Y.Z+B" or "X.Y.Z" (decimal numbers, leading zeros allowed). Throws
// Error "Invalid version format: '{}'. Expected: X.Y.Z or X.Y.Z+B", or the number
// conversion's "number too large to fit in target type" / "invalid digit found in string"
// (a non-ASCII decimal digit passes the pattern but not the conversion).
Version parse_version(std::string_view text);

// "X.Y.Z+B", or "X.Y.Z" without a build number.
std::string version_text(const Version& version);
// Always "X.Y.Z".
std::string semver_text(const Version& version);

// "M" is Major; otherwise, ignoring case, build/b, patch/p, minor/m, major. Throws Error
// "Invalid bump type: '{}'. Use: build, patch, minor, or major".
BumpType parse_bump_type(std::string_view text);
// "build", "patch", "minor" or "major".
std::string_view bump_type_name(BumpType type);

// The next version for `type`. A build bump raises the build number, or the patch number
// when there is none. Patch, minor and major bumps keep an absent build number absent and
// set a present one to 1, or raise it by one when `build_always_increments`. Throws Error
// rather than let a number that already holds 4294967295 wrap around.
Version apply_bump(const Version& version, BumpType type, bool build_always_increments);

}  // namespace trovela
