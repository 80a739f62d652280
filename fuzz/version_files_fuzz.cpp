// The version readers and rewriters. The input's first text names the file kind, the rest
// follows it, cut by the separator line:
//   pubspec  %% pubspec.yaml text
//   cargo    %% Cargo.toml text
//   iss      %% text of installer/setup.iss
//   pattern  %% read pattern %% write template %% primary file text (a definition's entry)
// A version that is read is bumped and written back; reading the file again must give the
// new version.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "fuzz_support.hpp"
#include "version/file_edit.hpp"
#include "version/project_type.hpp"
#include "version/version.hpp"
#include "version/version_files.hpp"

namespace fs = std::filesystem;
using namespace trovela;

namespace {

void expect(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

void pubspec(std::string_view text)
{
    fuzz::put_file("pubspec.yaml", text);
    const FoundVersion found = read_pubspec_version("pubspec.yaml");
    const Version next = apply_bump(found.version, BumpType::Build, false);
    write_pubspec_version("pubspec.yaml", found, next);
    expect(read_pubspec_version("pubspec.yaml").version == next);
}

void cargo(std::string_view text)
{
    fuzz::put_file("Cargo.toml", text);
    const FoundVersion found = find_cargo_version("Cargo.toml");
    const Version next = apply_bump(found.version, BumpType::Patch, false);
    set_cargo_version("Cargo.toml", found, next);
    expect(read_cargo_version("Cargo.toml") == next);
}

void installer_script(std::string_view text)
{
    fuzz::empty_folder("installer");
    fuzz::put_file("installer/setup.iss", text);
    write_planned_edits(plan_installer_scripts(Version{1, 2, 3, 4}, Version{1, 3, 0, 0}));
}

void definition_entry(std::string_view pattern, std::string_view write_template,
                      std::string_view text)
{
    fuzz::put_file("version.txt", text);
    const VersionFile entry{.path = "version.txt",
                            .read_pattern = std::string(pattern),
                            .write_template = std::string(write_template)};
    const FoundVersion found =
        read_version_with_pattern(std::string("version.txt"), entry.read_pattern);
    write_primary_version(entry, found, apply_bump(found.version, BumpType::Minor, false));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const fuzz::InScratchFolder in_scratch;
    const auto parts = fuzz::split_input(fuzz::as_text(data, size), 2);
    if (parts.size() != 2) {
        return 0;
    }
    const std::string_view kind = parts[0];
    const std::string_view rest = parts[1];
    try {
        if (kind == "pubspec") {
            pubspec(rest);
        } else if (kind == "cargo") {
            cargo(rest);
        } else if (kind == "iss") {
            installer_script(rest);
        } else if (const auto entry = fuzz::split_input(rest, 3);
                   kind == "pattern" && entry.size() == 3) {
            definition_entry(entry[0], entry[1], entry[2]);
        }
    } catch (const Error&) {
    }
    return 0;
}
