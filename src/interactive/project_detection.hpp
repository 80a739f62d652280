// What the init wizard learns from the project folder before its first question.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovela {

struct ProjectDetection {
    std::optional<std::string> pubspec_path;  // as tried, e.g. "app/pubspec.yaml"
    std::optional<std::string> name;
    std::optional<std::string> version;
    bool fvm = false;
    std::vector<std::string> flavors;  // in listing order
};

// Looks below `base` (the current folder by default) for a pubspec ("pubspec.yaml",
// "app/pubspec.yaml", "../pubspec.yaml": the first that exists is the only one read), the
// Android flavor folders ("android/app/src", "app/android/app/src", "../android/app/src":
// the first that lists at least one flavor) and FVM (".fvm" or ".fvmrc"). Never fails.
ProjectDetection detect_project(const std::filesystem::path& base = {});

// The value of the first line of `text` whose trimmed form starts with "`key`:" and whose
// rest is not empty after trimming and removing surrounding double, then single, quotes.
// Indentation is ignored and a trailing comment stays part of the value.
std::optional<std::string> pubspec_value(std::string_view text, std::string_view key);

// The project type for the files present below `base`: "cargo+iss" (Cargo.toml and an
// installer folder), "cargo", "fvm" (.fvm or .fvmrc) or "flutter".
std::string detect_project_type(const std::filesystem::path& base = {});

}  // namespace trovela
