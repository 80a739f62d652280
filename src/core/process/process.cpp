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

}  // namespace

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
