// A fresh folder per test, removed afterwards unless the test failed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trovela::testing {

// A new, empty folder with a unique name below `parent` (the system's side of TempDir).
std::filesystem::path make_unique_folder(const std::filesystem::path& parent);

// Sets `name` to `value` in the process environment, or removes it for nullptr.
void set_environment_variable(const std::string& name, const char* value);

// How a write refuses a read-only file: by its mode bits (`posix_mode`) on POSIX, by its
// read-only attribute on Windows.
std::string read_only_refusal(unsigned posix_mode);

// A relative path as the program names it to the user: `posix_form` itself on POSIX, with
// "\\" for each "/" on Windows.
std::string native_path_text(std::string_view posix_form);

// The bytes of the file at `path`; empty when it cannot be read (a log not written yet).
std::string read_whole_file(const std::filesystem::path& path);

class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    // Writes `content` to `relative` below the folder, creating folders on the way.
    std::filesystem::path write(const std::filesystem::path& relative,
                                std::string_view content) const;
    [[nodiscard]] std::string read(const std::filesystem::path& relative) const;

private:
    std::filesystem::path m_path;
};

// Sets the current folder for the lifetime of the object.
class ScopedChdir {
public:
    explicit ScopedChdir(const std::filesystem::path& path);
    ScopedChdir(const ScopedChdir&) = delete;
    ScopedChdir& operator=(const ScopedChdir&) = delete;
    ~ScopedChdir();

private:
    std::filesystem::path m_previous;
};

// Sets (or, with nullptr, unsets) an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const char* value);
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv();

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};

}  // namespace trovela::testing
