// The real-world fixture files kept beside the project (not in the repository; a plain clone
// lacks them, so tests that need them skip, and say so).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trovela::testing {

inline std::filesystem::path real_fixtures_dir()
{
    return (std::filesystem::path(TROVELA_SOURCE_DIR) / ".." / "shared" / "fixtures" / "real")
        .lexically_normal();
}

// Why a test of `what` cannot run here; nothing when the fixtures are present. The first
// time in a run it also prints one line on standard error, so that a run without the
// fixtures cannot pass for a whole one.
inline std::optional<std::string> real_fixtures_missing(std::string_view what)
{
    const std::filesystem::path folder = real_fixtures_dir();
    if (std::filesystem::is_directory(folder)) {
        return std::nullopt;
    }
    static const bool announced = [&] {
        std::fprintf(stderr,
                     "NOTE: the real-world fixture folder %s is missing: every test on real "
                     "files is skipped.\n",
                     folder.string().c_str());
        return true;
    }();
    (void)announced;
    return "the real-world fixture folder " + folder.string() +
           " is missing (it is kept beside the repository, not in it), so this test did not "
           "check " +
           std::string(what);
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

// Skips the current test when the real-world fixtures are absent, naming the missing folder
// and `what` the test would have checked.
#define TROVELA_REQUIRE_REAL_FIXTURES(what)                                                 \
    do {                                                                                    \
        if (const auto trovela_missing = ::trovela::testing::real_fixtures_missing(what)) { \
            GTEST_SKIP() << *trovela_missing;                                               \
        }                                                                                   \
    } while (false)
