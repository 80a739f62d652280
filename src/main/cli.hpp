// The parsed command line.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/suggestion.hpp"

namespace trovela {

inline constexpr const char* kProgramName = "trovela";
inline constexpr const char* kProgramVersion = TROVELA_VERSION;
inline constexpr const char* kProgramAbout =
    "Blazing fast Flutter build, version bump, upload, and notification tool";
inline constexpr const char* kConfigEnvVar = "TROVELA_CONFIG";
inline constexpr const char* kDefaultBumpRequest = "build";

struct BumpCommand {
    std::string type = kDefaultBumpRequest;
    bool commit = false;
};
struct BuildCommand {
    std::string flavor;
};
struct UploadCommand {
    std::string flavor;
    std::optional<std::string> channel;
    std::optional<std::string> changelog;
    bool sftp = false;
};
struct NotifyCommand {
    std::string flavor;
    // The JSON text itself, or "-" for standard input, or "@" and the path of a file.
    std::optional<std::string> results;
};
struct RunCommand {
    std::string flavor;
    std::string bump_type = kDefaultBumpRequest;
    std::optional<std::string> channel;
    std::optional<std::string> changelog;
    bool no_bump = false;
    bool no_build = false;
    bool no_upload = false;
    bool no_notify = false;
    bool sftp = false;
};
struct VersionCommand {};
struct FlavorsCommand {};
struct ValidateCommand {};
struct SyncCommand {
    std::optional<std::string> channel;
    // False with --no-bump (or when the interactive menu's question is answered no).
    bool bump = true;
};
struct InitCommand {
    bool force = false;
};

using CliCommand =
    std::variant<BumpCommand, BuildCommand, UploadCommand, NotifyCommand, RunCommand,
                 VersionCommand, FlavorsCommand, ValidateCommand, SyncCommand, InitCommand>;

// The subcommands' names, the parser's own `help` among them.
inline constexpr std::array<const char*, 11> kSubcommandNames = {
    "bump",    "build",    "upload", "notify", "run", "version",
    "flavors", "validate", "sync",   "init",   "help"};

struct Cli {
    std::string config;
    std::optional<std::string> directory;
    bool verbose = false;
    std::optional<std::string> flavor_shortcut;
    std::optional<std::string> shortcut_channel;
    std::string shortcut_bump_type = kDefaultBumpRequest;
    // The skip options of `run`, for the flavor shortcut.
    bool shortcut_no_bump = false;
    bool shortcut_no_build = false;
    bool shortcut_no_upload = false;
    bool shortcut_no_notify = false;
    bool shortcut_sftp = false;
    std::optional<CliCommand> command;
};

// Either the parsed command line, or the exit status when the parser has already answered
// (help and version with 0 on standard output, a usage error with 2 on standard error).
using ParseOutcome = std::variant<Cli, int>;

// The subcommands as names a user may have meant by a mistyped word.
std::vector<Suggestion> subcommand_suggestions();

// Parses `args` (without the program name).
ParseOutcome parse_cli(const std::vector<std::string>& args);

}  // namespace trovela
