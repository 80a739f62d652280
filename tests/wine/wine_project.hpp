// A project folder for runs of trovela.exe under Wine: the Windows program started by the
// real `wine`, in a private Wine prefix (WINEPREFIX, set by CTest), reading and writing the
// same folders as the native tests.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace trovela::testing {

// Why the Wine tests cannot run here, or empty when they can: trovela.exe must have been
// built.
std::string wine_unavailable_reason();

#define TROVELA_SKIP_WITHOUT_WINE()                                                \
    do {                                                                           \
        const std::string reason_ = ::trovela::testing::wine_unavailable_reason(); \
        if (!reason_.empty()) {                                                    \
            GTEST_SKIP() << reason_;                                               \
        }                                                                          \
    } while (false)

// The Windows user's profile folder inside the prefix (%USERPROFILE%), as a Linux path.
std::filesystem::path wine_user_profile();

class WineProject {
public:
    using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

    WineProject();

    // Runs trovela.exe with `args` in the project folder, standard input at /dev/null.
    [[nodiscard]] RunResult run(const std::vector<std::string>& args,
                                const EnvChanges& env = {}) const;
    // Runs the native trovela the same way, to compare what both print.
    [[nodiscard]] RunResult run_native(const std::vector<std::string>& args,
                                       const EnvChanges& env = {}) const;

    [[nodiscard]] std::filesystem::path path() const { return m_dir.path() / "project"; }
    [[nodiscard]] std::filesystem::path scratch() const { return m_dir.path(); }
    void write(const std::string& file, std::string_view text) const;
    [[nodiscard]] std::string read(const std::string& file) const;

private:
    TempDir m_dir;
};

}  // namespace trovela::testing
