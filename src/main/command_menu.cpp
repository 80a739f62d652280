// Started without arguments: the menu of common tasks, or the wizard when there is no
// configuration yet.
#include <fmt/format.h>

#include <array>
#include <optional>

#include "config/loader.hpp"
#include "core/error.hpp"
#include "core/files/file.hpp"
#include "core/terminal/console.hpp"
#include "interactive/init_wizard.hpp"
#include "interactive/pickers.hpp"
#include "interactive/prompts.hpp"
#include "main/commands.hpp"
#include "main/run_pipeline.hpp"
#include "stowline/version_sync.hpp"
#include "version/bump.hpp"
#include "version/version.hpp"
#include "version/version_files.hpp"

namespace trovela {

namespace {

// The enumerators follow the order of kMenuItems exactly, because run_menu_command casts the index
// that prompts::select returns straight to MenuItem; adding, removing or moving an item means
// changing both together, and the array's size of 10 must match the count here.
enum class MenuItem {
    full_pipeline,
    build_only,
    upload,
    notify,
    bump,
    sync,
    show_version,
    list_flavors,
    validate,
    exit,
};

constexpr std::array<const char*, 10> kMenuItems = {
    "🚀 Run full pipeline (bump → build → upload → notify)",
    "🔨 Build only",
    "📤 Upload existing APKs",
    "🔔 Send notification",
    "⬆️  Bump version",
    "🔄 Sync version from remote",
    "📋 Show current version",
    "📝 List flavors",
    "✅ Validate config",
    "❌ Exit",
};

// Tells the menu loop whether to ask again. Sync, showing the version, listing flavors and
// validating return next_turn; the pipeline, build, upload, notify and bump tasks and Exit end the
// menu after one task.
enum class AfterItem { next_turn, end };

void print_header(const Config& config)
{
    console::out_line("");
    console::out_line("{}", console::banner(fmt::format("trovela • {}", config.project.name)));
    // The version line is only a help: a project whose version cannot be read shows none.
    std::optional<Version> version;
    // Only Error is swallowed here; any other exception from reading the version still leaves the
    // menu.
    try {
        version = current_version(config.project.type);
    } catch (const Error&) {
    }
    if (version) {
        console::out_line("  {} Current version: {}", console::plain_arrow(),
                          console::value(version_text(*version)));
    }
    console::out_line("");
}

// Fills only the flavor and the bump type. Every other RunRequest field keeps its default, and the
// build-only task changes the skip fields afterwards.
RunRequest pipeline_for(std::string flavor, std::string bump_type)
{
    RunRequest run;
    run.flavor = std::move(flavor);
    run.bump_type = std::move(bump_type);
    return run;
}

AfterItem carry_out(MenuItem item, const Config& config)
{
    constexpr bool kVerbose = false;  // the menu's tasks never print verbose lines
    switch (item) {
        case MenuItem::full_pipeline: {
            std::string flavor = select_flavor(config);
            run_pipeline(config, pipeline_for(std::move(flavor), select_bump_type()));
            return AfterItem::end;
        }
        case MenuItem::build_only: {
            std::string flavor = select_flavor(config);
            const bool bump = prompts::confirm("Bump version before building?", true);
            // When the user declines the bump, bump_type is still given "build" so the request
            // holds a valid type, while no_bump marks the step as skipped. Upload and notify are
            // always switched off for this task.
            RunRequest run = pipeline_for(std::move(flavor), bump ? select_bump_type() : "build");
            run.no_bump = !bump;
            run.no_upload = true;
            run.no_notify = true;
            run_pipeline(config, run);
            return AfterItem::end;
        }
        case MenuItem::upload: {
            UploadCommand upload;
            upload.flavor = select_flavor(config);
            run_upload_command(config, upload, kVerbose);
            return AfterItem::end;
        }
        case MenuItem::notify: {
            NotifyCommand notify;
            notify.flavor = select_flavor(config);
            run_notify_command(config, notify);
            return AfterItem::end;
        }
        case MenuItem::bump: {
            const std::string type = select_bump_type();
            // The commit question defaults to no, so pressing Enter bumps without committing.
            run_bump(type, config, prompts::confirm("Auto-commit the version change?", false));
            return AfterItem::end;
        }
        case MenuItem::sync: {
            SyncRequest sync;
            // Defaults to yes, matching the sync command, where bumping is the default.
            sync.bump = prompts::confirm("Bump build number after syncing?", true);
            sync.verbose = kVerbose;
            sync_version(config, sync);
            return AfterItem::next_turn;
        }
        case MenuItem::show_version:
            show_version(config.project.type);
            return AfterItem::next_turn;
        case MenuItem::list_flavors:
            list_flavors(config);
            return AfterItem::next_turn;
        case MenuItem::validate:
            run_validate_command(config);
            return AfterItem::next_turn;
        case MenuItem::exit:
            console::out_line("{} Goodbye!", console::plain_arrow());
            return AfterItem::end;
    }
    // Reachable only when the cast index is not one of the enumerators, because every case above
    // returns; such a value ends the menu instead of looping.
    return AfterItem::end;
}

}  // namespace

void run_menu_command(const std::string& config_path)
{
    // With no config file the menu never opens: the wizard runs once and the function returns
    // without loading anything.
    if (!path_entry_exists(config_path)) {
        console::out_line("");
        console::out_line(
            "{} No config file found at: {}",
            console::styled(console::Stream::out,
                            fmt::emphasis::bold | fmt::fg(fmt::terminal_color::blue), "ℹ"),
            console::value(config_path));
        console::out_line("");
        run_init_wizard(config_path);
        return;
    }
    const Config config = load_command_config(config_path);
    // The labels are copied once into the vector that prompts::select takes. The header is printed
    // again on each turn, so a sync done in the previous turn shows its new version.
    const std::vector<std::string> items(kMenuItems.begin(), kMenuItems.end());
    while (true) {
        print_header(config);
        const auto chosen =
            static_cast<MenuItem>(prompts::select("What would you like to do?", items, 0));
        if (carry_out(chosen, config) == AfterItem::end) {
            return;
        }
        console::out_line("");
    }
}

}  // namespace trovela
