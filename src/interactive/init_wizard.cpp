// The init wizard: detection, the questions in their order, the files, the closing hints.
#include "interactive/init_wizard.hpp"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "config/config_schema.hpp"
#include "config/gitignore.hpp"
#include "config/loader.hpp"
#include "core/error.hpp"
#include "core/files/file.hpp"
#include "core/process/platform.hpp"
#include "core/terminal/console.hpp"
#include "core/text/terminal_safe.hpp"
#include "interactive/config_document.hpp"
#include "interactive/local_secret.hpp"
#include "interactive/project_detection.hpp"
#include "interactive/prompts.hpp"
#include "interactive/terminal_text.hpp"
#include "interactive/wizard_config.hpp"

namespace fs = std::filesystem;

namespace trovela {

namespace {

// Where editors find the schema of the new file: the installed one, if any.
std::string schema_line_target()
{
    // installed_config_schema gives an optional path; without one the empty string makes
    // render_config_file leave the yaml-language-server line out of the header.
    const auto schema = installed_config_schema();
    return schema ? schema->string() : std::string();
}

// Offered as the prompt's default only when detection found no project name.
constexpr std::string_view kDefaultProjectName = "my-flutter-app";
constexpr std::string_view kDefaultPrivateKey = "~/.ssh/id_rsa";
constexpr std::string_view kExampleWebhook = "https://discord.com/api/webhooks/000000/your-token";
// The flavor picker lists these only when detection found no flavors at all.
const std::vector<std::string> kDefaultFlavors = {"dev", "staging", "prod", "local"};

// The enumerators must stay in the order of kAuthMethodItems, because ask_sftp casts the picked
// index straight to AuthMethod; reordering one list without the other swaps the meanings.
enum class AuthMethod { password_in_config, password_from_environment, private_key };
const std::vector<std::string> kAuthMethodItems = {
    "Password (direct in config)",
    "Password (from environment variable)",
    "SSH private key",
};

// The typed password is held apart from `upload` so that run_init_wizard can write it to the local
// file rather than the shared one, and the base URL belongs to the project section, not to
// `upload`.
struct SftpAnswers {
    UploadConfig upload;
    std::optional<std::string> secret;  // a password typed at the prompt
    std::optional<std::string> download_base_url;
};

// The block appears only when a pubspec or at least one flavor was found; each detected value then
// passes through terminal_safe_line before it is printed.
void print_detection(const ProjectDetection& found)
{
    if (!found.pubspec_path && found.flavors.empty()) {
        return;
    }
    console::out_line("{} Detected project info:", console::arrow());
    const auto item = [](std::string_view label, std::string_view text) {
        console::out_line("  {} {}: {}", console::bullet(), label,
                          console::value(terminal_safe_line(text)));
    };
    if (found.name) {
        item("Name", *found.name);
    }
    if (found.version) {
        item("Version", *found.version);
    }
    if (found.pubspec_path) {
        item("Pubspec", *found.pubspec_path);
    }
    if (!found.flavors.empty()) {
        item("Flavors", fmt::format("{}", fmt::join(found.flavors, ", ")));
    }
    if (found.fvm) {
        console::out_line("  {} FVM detected", console::bullet());
    }
    console::out_line("");
}

FlavorMap ask_flavors(const ProjectDetection& found, const std::string& flutter_command)
{
    console::out_line("");
    // The reference stays valid because both choices outlive the function's use of `items`.
    const std::vector<std::string>& items = found.flavors.empty() ? kDefaultFlavors : found.flavors;
    std::vector<bool> checked(items.size(), false);
    // The first two items start checked, or just the one when the list has a single item; with the
    // default list that is "dev" and "staging".
    for (size_t i = 0; i < items.size() && i < 2; ++i) {
        checked[i] = true;
    }
    const std::vector<size_t> chosen =
        prompts::multi_select("Select build flavors to configure", items, checked);

    // The picked index is cast to OutputKind, so kOutputKindItems must list the kinds in the
    // enum's order; index 0 is the preselected answer.
    const std::vector<std::string> kinds(kOutputKindItems.begin(), kOutputKindItems.end());
    FlavorMap flavors;
    // Flavors are added in the order multi_select returns their indices; choosing none leaves the
    // map empty, and each chosen flavor gets its own output-type question.
    for (const size_t index : chosen) {
        const std::string& name = items[index];
        const size_t kind =
            prompts::select(fmt::format("'{}' - Build output type", name), kinds, 0);
        flavors.emplace_back(name,
                             wizard_flavor(name, flutter_command, static_cast<OutputKind>(kind)));
    }
    return flavors;
}

std::optional<SftpAnswers> ask_sftp()
{
    console::out_line("");
    // Declining returns nothing, so run_init_wizard leaves both the upload section and the
    // download base URL unset.
    if (!prompts::confirm("Configure SFTP upload?", true)) {
        return std::nullopt;
    }
    SftpAnswers answers;
    UploadConfig& upload = answers.upload;
    upload.host = prompts::input_text("SFTP host");
    upload.port = prompts::input_number("SFTP port", kDefaultUploadPort);
    upload.username = prompts::input_text("SFTP username");
    switch (static_cast<AuthMethod>(prompts::select("Authentication method", kAuthMethodItems))) {
        case AuthMethod::password_in_config:
            answers.secret = prompts::input_password("SFTP password");
            break;
        case AuthMethod::password_from_environment:
            console::out_line("  {} Will use env var ${{SFTP_PASSWORD}}", console::info());
            // The config then holds kSftpPasswordPlaceholder instead of a password, and `secret`
            // stays empty, so no local file is written.
            upload.password = std::string(kSftpPasswordPlaceholder);
            break;
        case AuthMethod::private_key:
            upload.private_key = prompts::input_text(
                "Path to SSH private key", {.default_text = std::string(kDefaultPrivateKey)});
            break;
    }
    upload.remote_dir =
        prompts::input_text("Remote directory", {.default_text = std::string(kDefaultRemoteDir)});
    // With allow_empty an empty answer is accepted; it leaves download_base_url unset rather than
    // storing an empty string.
    std::string url = prompts::input_text("Download base URL (leave empty to skip)",
                                          {.default_text = std::nullopt, .allow_empty = true});
    if (!url.empty()) {
        answers.download_base_url = std::move(url);
    }
    return answers;
}

std::optional<DiscordConfig> ask_discord()
{
    console::out_line("");
    // Unlike the SFTP question, this one defaults to no.
    if (!prompts::confirm("Configure Discord notifications?", false)) {
        return std::nullopt;
    }
    console::out_line("  {} Using env var ${{DISCORD_WEBHOOK_URL}}", console::info());
    return wizard_discord();
}

std::string blue(std::string_view text)
{
    return console::styled(console::Stream::out, fmt::fg(fmt::terminal_color::blue), text);
}

void print_closing(const fs::path& config_path, const std::optional<fs::path>& secret_path)
{
    console::out_line("");
    console::out_line("{} Config saved to: {}", console::check_bold(),
                      console::value(config_path.string()));
    if (secret_path) {
        console::out_line("{} SFTP password saved to: {} (not in {})", console::check_bold(),
                          console::value(secret_path->string()), config_path.filename().string());
    }
    console::out_line("");
    console::out_line("Next steps:");
    console::out_line("  {} Set environment variables if needed:", blue("1."));
    // In the form of the platform's own shell: cmd's on Windows.
    const std::string_view set = kHostPlatform == Platform::windows ? "set" : "export";
    console::out_line("     {} SFTP_PASSWORD=your_password", set);
    console::out_line("     {} DISCORD_WEBHOOK_URL={}", set, kExampleWebhook);
    console::out_line(
        "  {} Run: {}", blue("2."),
        console::styled(console::Stream::out, fmt::fg(fmt::terminal_color::cyan), "trovela"));
}

}  // namespace

void run_init_wizard(const fs::path& config_path)
{
    console::out_line("");
    console::out_line("{}", console::banner("trovela Config Wizard"));
    console::out_line("");

    const ProjectDetection found = detect_project();
    print_detection(found);

    Config config;
    config.project.name = prompts::input_text(
        "Project name", {.default_text = found.name.value_or(std::string(kDefaultProjectName))});
    bool use_fvm = false;
    // The FVM question is asked only when detection found FVM; its answer picks the flutter
    // command written into every flavor.
    if (found.fvm) {
        use_fvm = prompts::confirm("FVM detected. Use 'fvm flutter' commands?", true);
    }
    config.flavors = ask_flavors(found, use_fvm ? "fvm flutter" : "flutter");
    const std::optional<SftpAnswers> sftp = ask_sftp();
    if (sftp) {
        config.upload = sftp->upload;
        config.project.download_base_url = sftp->download_base_url;
    }
    config.discord = ask_discord();
    config.git = wizard_git();
    config.project.type = detect_project_type();

    // The typed password goes into the local file, which git ignores, before the shared
    // file is written without it.
    std::optional<fs::path> secret_path;
    // The password is stored and its file added to git's ignore list before the shared file is
    // written; a failure there throws before `config_path` is touched.
    if (sftp && sftp->secret) {
        secret_path = local_config_path(config_path);
        store_upload_password(*secret_path, *sftp->secret);
        ensure_local_config_ignored(*secret_path);
    }
    // with_context puts the path into the error when write_file_atomic fails, and the atomic write
    // replaces any file already there.
    with_context(fmt::format("Failed to write config to {}", config_path.string()), [&] {
        write_file_atomic(config_path, render_config_file(config, schema_line_target()));
    });
    // The closing message names the local file only when a password was actually stored in it.
    print_closing(config_path, secret_path);
}

}  // namespace trovela
