// The commands of the program, each described once: its name, help, options and handler.
// Parsing, help, dispatch and the suggestions for mistyped words are all driven from here,
// so a new command or option is one entry.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "config/config.hpp"
#include "config/loader.hpp"
#include "main/option_values.hpp"

namespace trovela {

inline constexpr const char* kProgramName = "trovela";
inline constexpr const char* kProgramVersion = TROVELA_VERSION;

// What an option takes: nothing (a flag), one value, or every remaining word.
enum class Takes { nothing, value, values };

// What shell completion offers for an option's value: nothing, a file, a folder, the
// configured flavors, the option's fixed choices, or the subcommands.
enum class Completes { nothing, file, directory, flavor, choices, command };

// The options that every command answers, added by the parser itself.
inline constexpr std::string_view kHelpFlagNames = "-h,--help";
inline constexpr std::string_view kHelpFlagText = "Print help";
inline constexpr std::string_view kVersionFlagNames = "-V,--version";
inline constexpr std::string_view kVersionFlagText = "Print version";

struct Option {
    // "-t,--bump-type", as the parser spells names; a positional is its name alone.
    std::string_view names{};
    Takes takes = Takes::nothing;
    std::string_view value_name{};  // shown after the names in help
    std::string_view help{};
    std::string_view default_value{};  // empty: none
    std::string_view env{};            // the variable read when the option is not given
    std::string_view excludes{};       // an earlier option of the command it cannot go with
    bool required = false;
    Completes completes = Completes::nothing;
    // The values completion offers; the parser does not restrict the value to them (the
    // bump type also takes abbreviations).
    std::span<const std::string_view> choices{};

    // The name its value is found under in OptionValues.
    [[nodiscard]] std::string key() const;

    [[nodiscard]] Option with_default(std::string_view value) const;
    [[nodiscard]] Option with_env(std::string_view variable) const;
    [[nodiscard]] Option excluding(std::string_view other) const;
    [[nodiscard]] Option as_required() const;
    [[nodiscard]] Option completing(Completes what) const;
    [[nodiscard]] Option with_choices(std::span<const std::string_view> values) const;
};

Option flag(std::string_view names, std::string_view help);
Option value(std::string_view names, std::string_view value_name, std::string_view help);
Option values(std::string_view names, std::string_view value_name, std::string_view help);

// What a handler is given: the options before the command and the command's own.
struct Invocation {
    const OptionValues& program;
    const OptionValues& options;

    [[nodiscard]] std::string config_path() const;
    [[nodiscard]] bool verbose() const;
    // The configuration at config_path(); a failure is wrapped in "Failed to load config
    // from {path}".
    [[nodiscard]] Config load_config() const;
    [[nodiscard]] Config load_config(LocalFileUpkeep upkeep) const;
    // For the commands with --dry-run: whether it is given, and if so its notice is printed,
    // the first line of the dry run.
    [[nodiscard]] bool starts_dry_run() const;
    // The configuration as a dry run loads it: `.gitignore` left alone.
    [[nodiscard]] Config load_config_for_dry_run() const;
};

// Every command answers -h,--help; all but `help` answer -V,--version too.
struct Command {
    std::string_view name;
    std::string_view help{};
    std::initializer_list<Option> options;
    // Prints its progress and throws Error when the command fails. Null for `help`, which
    // the parser answers itself and which, like the parser's help flag, has no -V.
    void (*run)(const Invocation&);
};

// The program without a subcommand: its options come before any command, and it runs the
// flavor shortcut or the menu.
const Command& program_command();

// The subcommands, in the order of the help.
std::span<const Command> subcommands();

}  // namespace trovela
