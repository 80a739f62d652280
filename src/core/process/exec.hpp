// Running another program in place of this one. POSIX only: the Windows program is a single
// executable and never hands a command over.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace trovela {

// Runs `program` in this process, with `arguments` (the first is the name it is shown under),
// the same environment, folder and standard streams. Returns only by throwing Error
// "Failed to start {program}" with the system's text.
[[noreturn]] void replace_process(const std::filesystem::path& program,
                                  const std::vector<std::string>& arguments);

}  // namespace trovela
