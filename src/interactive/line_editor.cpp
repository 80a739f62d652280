// The text being typed at a prompt, with its cursor.
#include "interactive/line_editor.hpp"

#include "core/text/utf8.hpp"

namespace trovela {

// Every case except the default returns true, even when the key changes nothing (Backspace at the
// start, Right at the end), so callers can tell editing keys from others. `m_cursor` counts code
// points and indexes `m_text` directly, and every branch keeps it within 0..size.
bool LineEditor::apply(const Key& key)
{
    switch (key.kind) {
        case KeyKind::character:
            // Inserting at the cursor and then advancing it types in place: "x" with the cursor at
            // 0 becomes "ax" after 'a', with the cursor at 1.
            m_text.insert(m_cursor, 1, key.character);
            ++m_cursor;
            return true;
        case KeyKind::backspace:
            if (m_cursor > 0) {
                // The pre-decrement removes the code point before the cursor: "abcd" with the
                // cursor at 3 becomes "abd" with the cursor at 2.
                m_text.erase(--m_cursor, 1);
            }
            return true;
        case KeyKind::delete_forward:
            if (m_cursor < m_text.size()) {
                m_text.erase(m_cursor, 1);
            }
            return true;
        case KeyKind::left:
            if (m_cursor > 0) {
                --m_cursor;
            }
            return true;
        case KeyKind::right:
            if (m_cursor < m_text.size()) {
                ++m_cursor;
            }
            return true;
        case KeyKind::home:
            m_cursor = 0;
            return true;
        case KeyKind::end:
            m_cursor = m_text.size();
            return true;
        case KeyKind::clear_line:
            clear();
            return true;
        default:
            return false;
    }
}

std::string LineEditor::text() const
{
    return utf8::encode(m_text);
}

std::string LineEditor::text_before_cursor() const
{
    // `m_cursor` never exceeds the size, so the substring is always valid; its cells are what a
    // caller measures to place the screen cursor.
    return utf8::encode(std::u32string_view(m_text).substr(0, m_cursor));
}

void LineEditor::clear()
{
    m_text.clear();
    m_cursor = 0;
}

}  // namespace trovela
