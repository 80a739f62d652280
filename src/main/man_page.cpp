// trovela(1) from the help texts of the command table.
#include "main/man_page.hpp"

#include <fmt/format.h>

#include <cstdint>

#include "config/config_schema.hpp"
#include "main/command_table.hpp"

namespace trovela {

namespace {

// `text` as roff running text: backslashes escaped, no line that starts with a control
// character, and characters beyond ASCII ("→") as named code points, which every troff
// reads whatever the input encoding it assumes.
std::string roff(std::string_view text)
{
    // Escapes `text` in one pass; line_start is true at the start and after each newline, so only
    // a line's first character is tested for a control character.
    std::string escaped;
    bool line_start = true;
    for (size_t at = 0; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        // A line that begins with '.' or '\'' would be read as a request; the zero-width "\&" in
        // front of it keeps it as text.
        if (line_start && (c == '.' || c == '\'')) {
            escaped += "\\&";
        }
        // This is set only after the test above, so the character that follows a newline is the
        // one that gets tested.
        line_start = c == '\n';
        if (c == '\\') {
            // "\e" prints a literal backslash; a bare one would start an escape.
            escaped += "\\e";
        } else if (c == '-') {
            // "\-" is typeset as a minus sign rather than a hyphen, so option names such as
            // "--config" come out as they are typed.
            escaped += "\\-";
        } else if (c < 0x80) {
            escaped += static_cast<char>(c);
        } else {
            // The help texts are the program's own valid UTF-8.
            const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            // 0x7F >> length keeps the lead byte's payload bits: 0x0F for three bytes, so E2 gives
            // 0x2, then (0x2<<6)|0x06 = 0x86, then (0x86<<6)|0x12 = 0x2192.
            char32_t code = c & (0x7F >> length);
            // The bound on `at + i` stops at the end of the text if a sequence is cut short there.
            for (size_t i = 1; i < length && at + i < text.size(); ++i) {
                code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
            }
            // This skips the continuation bytes; the loop's own ++at steps past the last one.
            at += length - 1;
            // {:04X} pads to at least four hex digits, so the example is written as \[u2192].
            escaped += fmt::format("\\[u{:04X}]", static_cast<std::uint32_t>(code));
        }
    }
    return escaped;
}

// `names` is split at commas, and each name is set in bold, with ", " between them. For example,
// "-c,--config" becomes "\fB\-c\fR, \fB\-\-config\fR". The condition `begin <= size` still takes
// the piece after the last comma; `begin` then becomes size+1, which ends the loop.
std::string option_heading(const Option& option)
{
    std::string heading;
    size_t begin = 0;
    while (begin <= option.names.size()) {
        size_t end = option.names.find(',', begin);
        if (end == std::string_view::npos) {
            end = option.names.size();
        }
        heading += fmt::format("{}\\fB{}\\fR", heading.empty() ? "" : ", ",
                               roff(option.names.substr(begin, end - begin)));
        begin = end + 1;
    }
    // Only an option that takes a value shows its value name, in italics.
    if (option.takes != Takes::nothing && !option.value_name.empty()) {
        heading += fmt::format(" \\fI{}\\fR", roff(option.value_name));
    }
    return heading;
}

// Appends the default, environment variable, choices and requiredness in parentheses after the
// help, joined by "; ", for example "help (default: 3; required)".
std::string option_text(const Option& option)
{
    std::string text(option.help);
    std::string notes;
    if (!option.default_value.empty()) {
        notes += fmt::format("default: {}", option.default_value);
    }
    if (!option.env.empty()) {
        notes += fmt::format("{}environment variable: {}", notes.empty() ? "" : "; ", option.env);
    }
    if (option.completes == Completes::choices) {
        std::string choices;
        for (const std::string_view choice : option.choices) {
            choices += fmt::format("{}{}", choices.empty() ? "" : ", ", choice);
        }
        notes += fmt::format("{}one of: {}", notes.empty() ? "" : "; ", choices);
    }
    if (option.required) {
        notes += fmt::format("{}required", notes.empty() ? "" : "; ");
    }
    // With no notes, the help is returned alone, without empty parentheses.
    return notes.empty() ? text : fmt::format("{} ({})", text, notes);
}

std::string options_section(const Command& command, bool with_version)
{
    std::string text;
    for (const Option& option : command.options) {
        // Each option is a .TP paragraph: the heading (already escaped by option_heading), then
        // its escaped text.
        text += fmt::format(".TP\n{}\n{}\n", option_heading(option), roff(option_text(option)));
    }
    // Every command lists the help flag after its own options, although it is not in
    // `command.options`.
    text += fmt::format(".TP\n{}\n{}\n", option_heading(flag(kHelpFlagNames, kHelpFlagText)),
                        kHelpFlagText);
    if (with_version) {
        text +=
            fmt::format(".TP\n{}\n{}\n", option_heading(flag(kVersionFlagNames, kVersionFlagText)),
                        kVersionFlagText);
    }
    return text;
}

}  // namespace

std::string man_page()
{
    const Command& program = program_command();
    std::string page = fmt::format(
        ".TH TROVELA 1 \"\" \"{} {}\" \"User Commands\"\n"
        ".SH NAME\n{} \\- {}\n"
        ".SH SYNOPSIS\n.B {}\n[\\fIOPTIONS\\fR] [\\fIFLAVOR\\fR] [\\fICOMMAND\\fR] "
        "[\\fICOMMAND OPTIONS\\fR]\n"
        ".SH DESCRIPTION\n"
        "For one flavor of an app, trovela bumps the version in the project's version files, "
        "runs the flavor's build commands, uploads the artifacts over SFTP or to a release "
        "server, and announces the release on Discord. "
        "\\fBtrovela\\fR \\fIFLAVOR\\fR is the short form of \\fBtrovela run \\-f\\fR "
        "\\fIFLAVOR\\fR; without a command, trovela opens a menu.\n"
        ".SH OPTIONS\n{}",
        program.name, kProgramVersion, program.name, roff(program.help), program.name,
        options_section(program, true));
    page += ".SH COMMANDS\n";
    // Each subcommand gets a .SS heading and its options. The version flag is listed only for a
    // subcommand that has a run handler.
    for (const Command& command : subcommands()) {
        page += fmt::format(".SS \"{} {} [OPTIONS]\"\n{}\n", program.name, command.name,
                            roff(command.help));
        page += options_section(command, command.run != nullptr);
    }
    // The file and environment sections are fixed text; only the two schema file names are filled
    // in.
    page += fmt::format(
        ".SH FILES\n"
        ".TP\n.I trovela.yaml\nThe configuration, in the working directory unless \\fB\\-c\\fR "
        "or \\fBTROVELA_CONFIG\\fR names another file.\n"
        ".TP\n.I trovela.local.yaml\nSecrets and personal settings beside it, laid over it and "
        "kept out of git.\n"
        ".TP\n.I share/trovela/{}\nThe JSON Schema of the configuration for editors, as "
        "\\fBtrovela schema\\fR prints it; \\fB{}\\fR is that of the local file.\n"
        ".SH ENVIRONMENT\n"
        ".TP\n.B TROVELA_CONFIG\nThe configuration file when \\fB\\-c\\fR is not given.\n"
        ".TP\n.B NO_COLOR\nNo colour in the output.\n"
        ".TP\n.B GITHUB_OUTPUT\\fR, \\fBGITHUB_STEP_SUMMARY\n"
        "Files to which \\fBrun\\fR appends the step outputs \\fIversion\\fR and "
        "\\fIresults\\fR and a Markdown summary of the release.\n"
        ".TP\n.B GITHUB_ACTIONS\nWhen \\fItrue\\fR, the output of a failed build is folded into "
        "a log group and the failure is an error annotation.\n"
        ".SH EXIT STATUS\n"
        "0 on success; 1 when the command failed (an upload in which any file failed counts "
        "as failed); 2 for a command line trovela does not understand; 128 + the signal's "
        "number when a signal ended it.\n"
        ".SH SEE ALSO\n\\fBtrovela help\\fR \\fICOMMAND\\fR, \\fBtrovela completions\\fR "
        "\\fISHELL\\fR\n",
        kConfigSchemaFileName, kLocalConfigSchemaFileName);
    return page;
}

}  // namespace trovela
