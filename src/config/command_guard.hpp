// The guard against destructive build commands.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace trovela {

// Fragments refused anywhere in a build command, compared byte for byte, in this order.
inline constexpr std::array<std::string_view, 6> kDangerousPatterns = {
    "rm -rf /",     // recursive deletion from the root (also any absolute path)
    "rm -rf /*",    // recursive deletion of the root's contents
    ":(){:|:&};:",  // the shell fork bomb
    "dd if=/dev/",  // raw copies from devices
    "mkfs.",        // file-system creation
    "> /dev/sda",   // overwriting the first disk
};

// Throws Error "Potentially dangerous command detected: '{}' contains '{}'" naming the
// first command (in list order) that holds a fragment, and the first such fragment.
void check_dangerous_commands(const std::vector<std::string>& commands);

}  // namespace trovela
