// The bump step.
#include "version/bump.hpp"

#include "core/git/git.hpp"
#include "core/terminal/console.hpp"
#include "core/text/text.hpp"
#include "version/bump_commit.hpp"
#include "version/version_files.hpp"

namespace trovela {

namespace {

struct BumpOutcome {
    Version old_version;
    Version new_version;
    std::string version_file;  // the file a commit records
};

BumpOutcome bump_by_definition(const ProjectType& type, BumpType bump_type)
{
    const VersionFile& primary = primary_version_file(type);
    const FoundVersion found = read_version_with_pattern(*primary.path, primary.read_pattern);
    const bool always_increments =
        type.version_format && type.version_format->build_always_increments;
    const Version next = apply_bump(found.version, bump_type, always_increments);
    check_secondary_patterns(type);
    write_primary_version(primary, found, next);
    update_secondary_files(type, next);
    return {found.version, next, *primary.path};
}

BumpOutcome bump_builtin(std::string_view type_name, BumpType bump_type)
{
    const std::string file(builtin_version_file(type_name));
    BumpOutcome outcome;
    if (builtin_version_kind(type_name) == "cargo") {
        const FoundVersion found = find_cargo_version(file);
        outcome = {found.version, apply_bump(found.version, bump_type, false), file};
        set_cargo_version(file, found, outcome.new_version);
    } else {
        const FoundVersion found = read_pubspec_version(file);
        outcome = {found.version, apply_bump(found.version, bump_type, false), file};
        write_pubspec_version(file, found, outcome.new_version);
    }
    if (builtin_updates_installer_scripts(type_name)) {
        update_installer_scripts(outcome.new_version);
    }
    return outcome;
}

// The repository to commit the bump to, when a commit is asked for, git is enabled and the
// folder lies in a repository.
std::optional<GitRepository> commit_repository(const Config& config, bool commit)
{
    if (!commit || !config.git || !config.git->enabled) {
        return std::nullopt;
    }
    return find_git_repository(".");
}

}  // namespace

void run_bump(std::string_view bump_type_text, const Config& config, bool commit,
              const TypeFolders& folders)
{
    const BumpType bump_type = parse_bump_type(bump_type_text);
    console::out_line("{} Bumping version...", console::arrow());

    const std::string& type_name = config.project.type;
    const std::optional<ProjectType> definition = try_load_project_type(type_name, folders);
    const BumpOutcome outcome = definition ? bump_by_definition(*definition, bump_type)
                                           : bump_builtin(type_name, bump_type);

    console::out_line("  {} {} → {}", console::check_bold(),
                      console::dimmed(version_text(outcome.old_version)),
                      console::bold_yellow(version_text(outcome.new_version)));

    const std::optional<GitRepository> repository = commit_repository(config, commit);
    if (!repository) {
        return;
    }
    const std::string message = replace_all(config.git->bump_commit_message, "{version}",
                                            version_text(outcome.new_version));
    commit_version_bump(*repository, outcome.version_file, message);
    console::out_line("  {} Committed: {}", console::check_bold(), console::dimmed(message));
}

void run_bump(std::string_view bump_type_text, const Config& config, bool commit)
{
    run_bump(bump_type_text, config, commit, default_type_folders());
}

}  // namespace trovela
