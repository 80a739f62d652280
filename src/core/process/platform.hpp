// core/process: the running process (environment, executable) and the child processes it starts.
//
// Facts about the running process that differ between platforms.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace trovela {

enum class Platform { windows, posix };

// The system this program was built for.
extern const Platform kHostPlatform;

// The command-line arguments after the program name, as UTF-8. On Windows they are taken
// from the wide command line (the narrow `argv` holds them in the ANSI code page), and the
// console is made ready for UTF-8 text and colours.
std::vector<std::string> program_arguments(int argc, char** argv);

// The value of environment variable `name`, or nothing when it is unset or empty.
std::optional<std::string> env_value(const char* name);

// The value of environment variable `name`, empty when it is set but empty; nothing when it
// is unset. On Windows the value is read through the wide API and given as UTF-8.
std::optional<std::string> environment_variable(const char* name);

// The path of the running executable. Throws Error with the system's text when it cannot
// be found.
std::filesystem::path executable_path();

// The folder where an installed copy of this program keeps its shared data, given the folder
// of the executable: <folder>/../share/trovela on POSIX; on Windows %ProgramFiles%\trovela
// ("C:\Program Files\trovela" when ProgramFiles is unset).
std::filesystem::path installed_data_folder(const std::filesystem::path& executable_folder);

}  // namespace trovela
