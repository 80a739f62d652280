// The questions trovela asks in a terminal: selection, multiple choice, text, number,
// yes/no and hidden password.
//
// Every prompt draws on standard error and reads keys from the terminal (see
// raw_terminal.hpp). While it waits, its lines are redrawn in place; once answered, the
// prompt line stays with the answer and a list disappears. Each prompt throws Error
// "not a terminal" before drawing anything when standard error is no terminal, an Error
// when the terminal cannot be read, and Interrupted when the user presses Ctrl-C.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace trovela::prompts {

// One of `items`, chosen with the arrow keys (Home and End jump to the ends) and Enter;
// the highlight starts on `default_index`. Returns the index of the chosen item.
size_t select(std::string_view prompt, const std::vector<std::string>& items,
              size_t default_index = 0);

// Any number of `items`: Space toggles the highlighted item, Enter confirms. `checked`
// gives the items ticked at the start. Returns the indices of the ticked items in item
// order.
std::vector<size_t> multi_select(std::string_view prompt, const std::vector<std::string>& items,
                                 const std::vector<bool>& checked);

struct TextOptions {
    std::optional<std::string> default_text;  // shown, and taken for an empty answer
    bool allow_empty = false;                 // else asks until something is typed
};

// A line of text, edited with the arrow keys, Home, End, Backspace and Delete.
std::string input_text(std::string_view prompt, const TextOptions& options = {});

// A whole number from 0 to 65535; asks again until the answer is one. An empty answer
// takes `default_value`.
std::uint16_t input_number(std::string_view prompt, std::uint16_t default_value);

// Yes or no: "y" and "n" answer at once, Enter takes `default_answer`.
bool confirm(std::string_view prompt, bool default_answer);

// A secret: nothing typed is shown, and the answer line shows a fixed mask. Asks until
// something is typed.
std::string input_password(std::string_view prompt);

// True when `error` is the prompts' "not a terminal", so that a caller who knows what was
// being asked can say what to do instead.
bool is_not_a_terminal(const Error& error);

}  // namespace trovela::prompts
