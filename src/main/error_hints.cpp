// Second lines for errors whose cause the user can do something about.
#include "main/error_hints.hpp"

#include <fmt/format.h>

#include <vector>

namespace trovela {

// The front of the chain is the top message and the back is the innermost cause. For {top, mid,
// root}, the result is Error(root) wrapped in mid, then in top plus "\n" and the hint. With two
// entries the loop does not run; with one entry the hint is simply appended to it.
Error with_hint_line(const Error& error, const std::string& hint)
{
    const std::vector<std::string>& chain = error.chain();
    if (chain.size() == 1) {
        return Error(chain.front() + "\n" + hint);
    }
    Error result(chain.back());
    for (size_t i = chain.size() - 2; i > 0; --i) {
        result = result.wrapped(chain[i]);
    }
    return result.wrapped(chain.front() + "\n" + hint);
}

std::string wizard_terminal_hint(const std::string& config_path)
{
    return fmt::format(
        "The config wizard needs a terminal for its questions: run 'trovela init' in one, or "
        "write {} yourself.",
        config_path);
}

}  // namespace trovela
