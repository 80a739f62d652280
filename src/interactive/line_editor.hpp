// The text being typed at a prompt, with its cursor.
#pragma once

#include <string>

#include "interactive/keys.hpp"

namespace trovela {

class LineEditor {
public:
    // Applies an editing key (characters, Backspace, Delete, arrows left and right, Home,
    // End, Ctrl-U); returns false for keys that do not edit.
    bool apply(const Key& key);

    [[nodiscard]] std::string text() const;
    [[nodiscard]] std::string text_before_cursor() const;
    [[nodiscard]] bool empty() const { return m_text.empty(); }
    void clear();

private:
    std::u32string m_text;
    size_t m_cursor = 0;  // in code points
};

}  // namespace trovela
