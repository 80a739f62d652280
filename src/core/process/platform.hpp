// core/process: the running process (environment, executable) and the child processes it starts.
//
// Facts about the running process that differ between platforms.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace trovela {

// The value of environment variable `name`, or nothing when it is unset or empty.
std::optional<std::string> env_value(const char* name);

// The path of the running executable. Throws Error with the system's text when it cannot
// be found.
std::filesystem::path executable_path();

}  // namespace trovela
