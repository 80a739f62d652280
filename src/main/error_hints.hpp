// Second lines for errors whose cause the user can do something about.
#pragma once

#include <string>
#include <utility>

#include "core/error.hpp"
#include "interactive/prompts.hpp"

namespace trovela {

// `error` with `hint` as a second line of its top message; the causes stay.
Error with_hint_line(const Error& error, const std::string& hint);

// Prompts fail with "not a terminal" wherever they are asked; only the command knows which
// task wanted them, and so what the user can do instead. `hint` becomes the second line.
template <typename Action>
void with_terminal_hint(const std::string& hint, Action&& action)
{
    try {
        std::forward<Action>(action)();
    } catch (const Error& error) {
        if (!prompts::is_not_a_terminal(error)) {
            throw;
        }
        throw with_hint_line(error, hint);
    }
}

// The hint for the config wizard, which asks its questions at a terminal.
std::string wizard_terminal_hint(const std::string& config_path);

}  // namespace trovela
