// Runs artifact discovery once and prints how many candidates it kept.
// Used by bench/artifact_discovery.sh, which times it against find(1).
// Usage: trovela_discover_bench PATTERN FLAVOR SEMVER
#include <cstdio>

#include "core/error.hpp"
#include "upload/artifacts.hpp"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PATTERN FLAVOR SEMVER\n", argv[0]);
        return 2;
    }
    try {
        std::printf("%zu\n", trovela::discover_artifacts({argv[1]}, argv[2], argv[3]).size());
    } catch (const trovela::Error& error) {
        std::fprintf(stderr, "%s\n", error.message().c_str());
        return 1;
    }
    return 0;
}
