// stowline: the release server's API, its chunked upload and the version sync.
// Architecture and platform of an artifact for the release server.
#include "stowline/artifact_labels.hpp"

#include <filesystem>

#include "core/files/file.hpp"
#include "core/text/label_rules.hpp"
#include "core/text/text.hpp"

namespace trovela {

namespace {

using Test = LabelRule::Test;

// The first matching rule wins, so order matters. "app-linux-x64.tar.gz" gets linux-x64 before the
// generic "x64" rule, "x86_64" is tried before "x86", and any ".aab" is "bundle" even if its name
// says arm64.
constexpr LabelRule kArchitectureRules[] = {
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

// Extensions are tried before markers, so "tool-linux-x64.exe" is windows. The path is
// lower-cased, so ".AppImage" matches "appimage".
constexpr LabelRule kPlatformRules[] = {
    {Test::ends_with, {".apk", ".aab"}, "android"},
    {Test::ends_with, {".ipa"}, "ios"},
    {Test::ends_with, {".exe", ".msi", ".msix"}, "windows"},
    {Test::ends_with, {".dmg", ".pkg"}, "macos"},
    {Test::ends_with, {".deb", ".rpm", ".appimage"}, "linux"},
    {Test::contains, {"-linux-", "linux64", "linux32"}, "linux"},
    {Test::contains, {"-macos-", "-darwin-", "macos64"}, "macos"},
    {Test::contains, {"-windows-", "-win-", "win64", "win32"}, "windows"},
};

}  // namespace

std::string server_architecture(std::string_view local_path)
{
    // Only the file name is matched, so directory names do not set the architecture; an empty file
    // name falls back to the whole path.
    const std::string file_name = path_from_utf8(local_path).filename().string();
    return label_of(kArchitectureRules, file_name.empty() ? local_path : file_name, "universal");
}

std::string server_platform(std::string_view local_path,
                            const std::optional<std::string>& configured)
{
    // A configured platform is returned unchecked.
    if (configured) {
        return *configured;
    }
    // The whole path is searched, so a directory can set the platform: "dist/win64/app.zip" gives
    // windows.
    return label_of(kPlatformRules, ascii_lower(local_path), "unknown");
}

}  // namespace trovela
