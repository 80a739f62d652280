// Architecture and platform of an artifact for the release server.
#include "stowline/artifact_labels.hpp"

#include <algorithm>
#include <filesystem>
#include <initializer_list>

namespace trovela {

namespace {

bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles)
{
    return std::any_of(needles.begin(), needles.end(), [&](std::string_view needle) {
        return text.find(needle) != std::string_view::npos;
    });
}

bool ends_with_any(std::string_view text, std::initializer_list<std::string_view> suffixes)
{
    return std::any_of(suffixes.begin(), suffixes.end(),
                       [&](std::string_view suffix) { return text.ends_with(suffix); });
}

std::string ascii_lower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

struct Rule {
    bool (*holds)(std::string_view);
    std::string_view label;
};

}  // namespace

std::string server_architecture(std::string_view local_path)
{
    const std::string file_name = std::filesystem::path(local_path).filename().string();
    const std::string_view name = file_name.empty() ? local_path : std::string_view(file_name);

    static constexpr Rule kRules[] = {
        {[](std::string_view n) { return n.ends_with(".aab"); }, "bundle"},
        {[](std::string_view n) { return contains_any(n, {"-setup.exe", "-installer.exe"}); },
         "windows-x64"},
        {[](std::string_view n) { return contains_any(n, {"-linux-x64", "-linux-amd64"}); },
         "linux-x64"},
        {[](std::string_view n) { return contains_any(n, {"-linux-arm64", "-linux-aarch64"}); },
         "linux-arm64"},
        {[](std::string_view n) {
             return contains_any(n, {"-macos-x64", "-macos-intel", "-darwin-x64"});
         },
         "macos-x64"},
        {[](std::string_view n) {
             return contains_any(n, {"-macos-arm64", "-macos-apple", "-darwin-arm64"});
         },
         "macos-arm64"},
        {[](std::string_view n) { return n.ends_with(".exe"); }, "windows-x64"},
        {[](std::string_view n) { return contains_any(n, {"arm64-v8a", "arm64_v8a"}); },
         "arm64-v8a"},
        {[](std::string_view n) { return contains_any(n, {"armeabi-v7a", "armeabi_v7a"}); },
         "armeabi-v7a"},
        {[](std::string_view n) { return contains_any(n, {"x86_64", "x64"}); }, "x86_64"},
        {[](std::string_view n) { return contains_any(n, {"x86"}); }, "x86"},
        {[](std::string_view n) { return contains_any(n, {"arm64"}); }, "arm64"},
    };
    for (const Rule& rule : kRules) {
        if (rule.holds(name)) {
            return std::string(rule.label);
        }
    }
    return "universal";
}

std::string server_platform(std::string_view local_path,
                            const std::optional<std::string>& configured)
{
    if (configured) {
        return *configured;
    }
    static constexpr Rule kRules[] = {
        {[](std::string_view p) { return ends_with_any(p, {".apk", ".aab"}); }, "android"},
        {[](std::string_view p) { return p.ends_with(".ipa"); }, "ios"},
        {[](std::string_view p) { return ends_with_any(p, {".exe", ".msi", ".msix"}); },
         "windows"},
        {[](std::string_view p) { return ends_with_any(p, {".dmg", ".pkg"}); }, "macos"},
        {[](std::string_view p) { return ends_with_any(p, {".deb", ".rpm", ".appimage"}); },
         "linux"},
        {[](std::string_view p) { return contains_any(p, {"-linux-", "linux64", "linux32"}); },
         "linux"},
        {[](std::string_view p) { return contains_any(p, {"-macos-", "-darwin-", "macos64"}); },
         "macos"},
        {[](std::string_view p) {
             return contains_any(p, {"-windows-", "-win-", "win64", "win32"});
         },
         "windows"},
    };
    const std::string path = ascii_lower(local_path);
    for (const Rule& rule : kRules) {
        if (rule.holds(path)) {
            return std::string(rule.label);
        }
    }
    return "unknown";
}

}  // namespace trovela
