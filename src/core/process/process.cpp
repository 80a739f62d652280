// The shell a command line runs through, the same on every platform.
#include "core/process/process.hpp"

#include "core/text/text.hpp"

namespace trovela {

namespace {

bool ends_with_ps1(std::string_view line)
{
    return line.ends_with(".ps1");
}

ShellCommand script_command(std::string program, std::string_view line)
{
    return {std::move(program),
            {"-NoProfile", "-ExecutionPolicy", "Bypass", "-File", std::string(line)}};
}

// Appends `argument` to `line` so that the C runtime's parser gives it back unchanged.
void append_quoted(std::string& line, std::string_view argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
        line.append(argument);
        return;
    }
    line.append(windows_quoted(argument));
}

}  // namespace

std::string windows_quoted(std::string_view argument)
{
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a double quote follows them.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, '\\');
    quoted.push_back('"');
    return quoted;
}

std::string windows_command_line(const ShellCommand& command)
{
    // cmd reads the rest of its command line itself, not by the C runtime's rules: quotes
    // escaped for those would reach the command as \". With /S it drops only the outer pair
    // of quotes and runs the line between them exactly as written.
    if (command.program == "cmd" && command.arguments.size() == 2 && command.arguments[0] == "/C") {
        return "cmd /S /C \"" + command.arguments[1] + "\"";
    }
    std::string line;
    append_quoted(line, command.program);
    for (const std::string& argument : command.arguments) {
        line.push_back(' ');
        append_quoted(line, argument);
    }
    return line;
}

ShellCommand shell_command_for(std::string_view line, Platform platform)
{
    const std::string_view trimmed = trim(line);
    if (platform == Platform::windows) {
        if (!starts_with_ignoring_case(trimmed, "powershell") && ends_with_ps1(trimmed)) {
            return script_command("powershell", trimmed);
        }
        return {"cmd", {"/C", std::string(trimmed)}};
    }
    if (ends_with_ps1(trimmed)) {
        return script_command("pwsh", trimmed);
    }
    return {"/bin/sh", {"-c", std::string(trimmed)}};
}

}  // namespace trovela
