// Walks a glob pattern and prints how many matches and read failures it found. Used by
// bench/glob_walk.sh, which times it from outside as it times find(1).
#include <cstdio>

#include "core/error.hpp"
#include "core/files/glob.hpp"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PATTERN\n", argv[0]);
        return 2;
    }
    try {
        const trovela::GlobPattern pattern = trovela::GlobPattern::compile(argv[1]);
        size_t matches = 0;
        size_t failures = 0;
        trovela::walk_glob(
            pattern, [&](std::string_view) { ++matches; },
            [&](const trovela::GlobError&) { ++failures; });
        std::printf("%zu matches, %zu read failures\n", matches, failures);
    } catch (const trovela::Error& error) {
        std::fprintf(stderr, "%s\n", error.message().c_str());
        return 1;
    }
    return 0;
}
