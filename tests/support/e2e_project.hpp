// A project folder for end-to-end runs of the binary: project/ holds the project, home/ is the
// user's home, so that neither the real git configuration, nor real type definitions, nor the
// user's SSH agent take part.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/pty_session.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace trovela::testing {

class E2eProject {
public:
    // Variables to set (value) or remove (nullopt); a name given here replaces the project's
    // own setting of it.
    using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

    E2eProject();

    // Runs trovela in the project folder, without a terminal and without colour; standard
    // input reads `stdin_file` (empty: /dev/null).
    RunResult run(const std::vector<std::string>& args, const EnvChanges& env = {},
                  const std::filesystem::path& stdin_file = {}) const;
    // As run(), with the options run() does not offer (process group, a watcher thread);
    // an empty `options.directory` is the project folder, `options.env` changes the
    // isolated environment.
    RunResult run_with(const std::vector<std::string>& args, RunOptions options) const;
    // Options for a PtySession in the project folder with the same isolated environment
    // (and, as at a user's terminal, colour unless `env` sets NO_COLOR).
    [[nodiscard]] PtyOptions pty_options(const EnvChanges& env = {}) const;

    [[nodiscard]] std::filesystem::path path() const { return m_dir.path() / "project"; }
    [[nodiscard]] std::filesystem::path home() const { return m_dir.path() / "home"; }
    [[nodiscard]] const TempDir& dir() const { return m_dir; }
    void write(const std::string& file, std::string_view text) const;
    [[nodiscard]] std::string read(const std::string& file) const;
    [[nodiscard]] bool exists(const std::string& file) const;

private:
    [[nodiscard]] EnvChanges environment(const EnvChanges& changes) const;

    TempDir m_dir;
};

}  // namespace trovela::testing
