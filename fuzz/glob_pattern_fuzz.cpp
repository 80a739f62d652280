// Glob patterns: compiling, matching single names, and walking a small fixed tree. The input
// is the pattern, optionally followed by the separator line and names (one a line) that each
// component of the pattern is matched against. Patterns that would leave the tree (absolute,
// or with a ".." component) are compiled and matched but not walked.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/error.hpp"
#include "core/files/glob.hpp"
#include "core/text/text.hpp"
#include "fuzz_support.hpp"

namespace fs = std::filesystem;
using namespace trovela;

namespace {

// Build outputs as a project has them, with hidden entries, odd names and links (a link to a
// folder, one to a file and a dangling one; no cycle, so every walk ends).
void make_tree()
{
    const fs::path root = fuzz::scratch_folder() / "tree";
    fuzz::empty_folder(root);
    for (const char* folder : {"build/app/outputs/flutter-apk", "build/.cache", "a b/[x]", "ü"}) {
        fs::create_directories(root / folder);
    }
    for (const char* file : {"build/app/outputs/flutter-apk/app-arm64-v8a-release.apk",
                             "build/app/outputs/flutter-apk/app-release.aab",
                             "build/.cache/.hidden", "a b/[x]/*?", "ü/é.apk", "README"}) {
        fuzz::put_file(root / file, "");
    }
    fs::create_directory_symlink("build/app", root / "linked");
    fs::create_symlink("README", root / "readme-link");
    fs::create_symlink("missing", root / "dangling");
}

bool stays_in_tree(const GlobPattern& pattern)
{
    if (pattern.absolute()) {
        return false;
    }
    for (const GlobComponent& component : pattern.components()) {
        if (component.kind == GlobComponent::Kind::literal && component.literal == "..") {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static const bool tree_made = (make_tree(), true);
    (void)tree_made;
    const auto parts = fuzz::split_input(fuzz::as_text(data, size), 2);
    std::optional<GlobPattern> pattern;
    try {
        pattern = GlobPattern::compile(parts[0]);
    } catch (const Error&) {
        return 0;
    }
    if (parts.size() == 2) {
        for (const std::string_view name : split_lines(parts[1])) {
            for (const GlobComponent& component : pattern->components()) {
                if (component.kind != GlobComponent::Kind::recursive) {
                    (void)component.matches(name);
                }
            }
        }
    }
    if (!stays_in_tree(*pattern)) {
        return 0;
    }
    const fuzz::InScratchFolder in_scratch;
    std::error_code error;
    fs::current_path("tree", error);
    if (error) {
        std::abort();
    }
    // Every match is something that is there.
    walk_glob(
        *pattern,
        [](std::string_view path) {
            std::error_code ignored;
            if (!fs::exists(fs::symlink_status(fs::path(path), ignored))) {
                std::abort();
            }
        },
        [](const GlobError&) {});
    return 0;
}
