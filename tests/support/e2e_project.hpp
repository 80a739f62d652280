// A project folder for end-to-end runs of the binary: project/ holds the project, home/ is the
// user's home, so that neither the real git configuration nor real type definitions take part.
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

class E2eProject {
public:
    using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

    // Runs trovela in the project folder, without a terminal and without colour; standard
    // input reads `stdin_file` (empty: /dev/null).
    RunResult run(const std::vector<std::string>& args, const EnvChanges& env = {},
                  const std::filesystem::path& stdin_file = {}) const;

    [[nodiscard]] std::filesystem::path path() const { return m_dir.path() / "project"; }
    [[nodiscard]] const TempDir& dir() const { return m_dir; }
    void write(const std::string& file, std::string_view text) const;
    [[nodiscard]] std::string read(const std::string& file) const;
    [[nodiscard]] bool exists(const std::string& file) const;

private:
    TempDir m_dir;
};

}  // namespace trovela::testing
