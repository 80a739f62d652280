// The bytes a terminal would send for one key event of the Windows console, so that prompts
// decode console input as they decode terminal input. Pure logic, the same on every system.
#pragma once

#include <cstdint>
#include <string>

namespace trovela {

// What the console reports for one key: the fields of a KEY_EVENT_RECORD that matter.
struct ConsoleKeyEvent {
    bool key_down = true;
    std::uint16_t repeat_count = 1;
    std::uint16_t virtual_key = 0;  // VK_* code
    char16_t unit = 0;              // the UTF-16 code unit typed, 0 for none
    std::uint32_t control_state = 0;
};

class ConsoleKeyDecoder {
public:
    // The virtual-key codes and control-key flags of the console, as numbers.
    static constexpr std::uint16_t kBack = 0x08, kReturn = 0x0D, kEscape = 0x1B, kEnd = 0x23,
                                   kHome = 0x24, kLeft = 0x25, kUp = 0x26, kRight = 0x27,
                                   kDown = 0x28, kDelete = 0x2E;
    static constexpr std::uint32_t kLeftAlt = 0x02, kRightAlt = 0x01, kLeftCtrl = 0x08,
                                   kRightCtrl = 0x04;

    // The bytes for `event`: UTF-8 for a typed character (a surrogate pair arrives as two
    // events and yields its bytes with the second), the terminal's escape sequence for an
    // arrow, Home, End or Delete key, nothing for a key release or a key without meaning
    // here (Shift alone, a function key). A repeat count repeats the bytes.
    std::string decode(const ConsoleKeyEvent& event);

private:
    char16_t m_high_surrogate = 0;
};

}  // namespace trovela
