// How much an upload route tells on standard error, and the form of what it tells.
#pragma once

#include <fmt/format.h>

#include <utility>

#include "core/console.hpp"

namespace trovela {

// The upload command shows every setting; the release pipeline leaves out the key file of
// the SFTP route and the chunk size of the release-server route.
enum class VerboseSettings { all, brief };

// A "[verbose] ..." line on standard error, in verbose mode only.
template <typename... Args>
void verbose_line(bool verbose, fmt::format_string<Args...> format, Args&&... args)
{
    if (verbose) {
        console::err_line("[verbose] {}", fmt::format(format, std::forward<Args>(args)...));
    }
}

}  // namespace trovela
