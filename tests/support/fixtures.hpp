// The real-world fixture files kept beside the project (not in the repository; a plain clone
// lacks them, so tests that need them skip).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

namespace trovela::testing {

inline std::filesystem::path real_fixtures_dir()
{
    return std::filesystem::path(TROVELA_SOURCE_DIR) / ".." / "shared" / "fixtures" / "real";
}

// Copies the fixture `relative` (below the fixtures folder) to `target`, writable.
inline void copy_real_fixture(const std::string& relative, const std::filesystem::path& target)
{
    std::filesystem::copy_file(real_fixtures_dir() / relative, target,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(target, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

}  // namespace trovela::testing

// Skips the current test when the real-world fixtures are absent.
#define TROVELA_REQUIRE_REAL_FIXTURES()                                                \
    do {                                                                               \
        if (!std::filesystem::is_directory(::trovela::testing::real_fixtures_dir())) { \
            GTEST_SKIP() << "real-world fixtures not present";                         \
        }                                                                              \
    } while (false)
