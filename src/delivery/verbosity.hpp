// How much an upload route tells on standard error, and the form of what it tells.
#pragma once

#include <fmt/format.h>

#include <utility>

#include "core/terminal/console.hpp"

namespace trovela {

// One value for both questions a route asks: whether to print verbose lines at all, and
// whether its settings are shown whole. The upload command's `--verbose` shows every setting;
// the release pipeline's leaves out the key file of the SFTP route and the chunk size of the
// release-server route.
enum class Verbosity { quiet, brief, full };

constexpr bool is_verbose(Verbosity verbosity)
{
    return verbosity != Verbosity::quiet;
}

// A "[verbose] ..." line on standard error, in verbose mode only.
template <typename... Args>
void verbose_line(bool verbose, fmt::format_string<Args...> format, Args&&... args)
{
    if (verbose) {
        console::err_line("[verbose] {}", fmt::format(format, std::forward<Args>(args)...));
    }
}

}  // namespace trovela
