// Architecture and platform of an artifact for the release server.
#include "stowline/artifact_labels.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <span>

#include "core/text.hpp"

namespace trovela {

namespace {

// One rule of a classification table: the text ends with, or contains, one of the needles.
struct Rule {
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

using Test = Rule::Test;

constexpr Rule kArchitectureRules[] = {
    {Test::ends_with, {".aab"}, "bundle"},
    {Test::contains, {"-setup.exe", "-installer.exe"}, "windows-x64"},
    {Test::contains, {"-linux-x64", "-linux-amd64"}, "linux-x64"},
    {Test::contains, {"-linux-arm64", "-linux-aarch64"}, "linux-arm64"},
    {Test::contains, {"-macos-x64", "-macos-intel", "-darwin-x64"}, "macos-x64"},
    {Test::contains, {"-macos-arm64", "-macos-apple", "-darwin-arm64"}, "macos-arm64"},
    {Test::ends_with, {".exe"}, "windows-x64"},
    {Test::contains, {"arm64-v8a", "arm64_v8a"}, "arm64-v8a"},
    {Test::contains, {"armeabi-v7a", "armeabi_v7a"}, "armeabi-v7a"},
    {Test::contains, {"x86_64", "x64"}, "x86_64"},
    {Test::contains, {"x86"}, "x86"},
    {Test::contains, {"arm64"}, "arm64"},
};

constexpr Rule kPlatformRules[] = {
    {Test::ends_with, {".apk", ".aab"}, "android"},
    {Test::ends_with, {".ipa"}, "ios"},
    {Test::ends_with, {".exe", ".msi", ".msix"}, "windows"},
    {Test::ends_with, {".dmg", ".pkg"}, "macos"},
    {Test::ends_with, {".deb", ".rpm", ".appimage"}, "linux"},
    {Test::contains, {"-linux-", "linux64", "linux32"}, "linux"},
    {Test::contains, {"-macos-", "-darwin-", "macos64"}, "macos"},
    {Test::contains, {"-windows-", "-win-", "win64", "win32"}, "windows"},
};

// The label of the first rule that holds, else `fallback`.
std::string classify(std::span<const Rule> rules, std::string_view text, std::string_view fallback)
{
    const auto found = std::find_if(rules.begin(), rules.end(),
                                    [&](const Rule& rule) { return rule.holds(text); });
    return std::string(found == rules.end() ? fallback : found->label);
}

}  // namespace

std::string server_architecture(std::string_view local_path)
{
    const std::string file_name = std::filesystem::path(local_path).filename().string();
    return classify(kArchitectureRules, file_name.empty() ? local_path : file_name, "universal");
}

std::string server_platform(std::string_view local_path,
                            const std::optional<std::string>& configured)
{
    if (configured) {
        return *configured;
    }
    return classify(kPlatformRules, ascii_lower(local_path), "unknown");
}

}  // namespace trovela
