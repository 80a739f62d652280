// The console on Windows: console modes, the screen buffer's window, WriteConsoleW for text
// and ReadConsoleInputW for keys.
#include "core/terminal/terminal.hpp"

#include <io.h>

#include <cstdio>
#include <deque>
#include <string>

#include "core/error.hpp"
#include "core/files/fd.hpp"
#include "core/terminal/console_keys.hpp"
#include "core/terminal/interrupt.hpp"
#include "core/windows/windows_api.hpp"

namespace trovela {

namespace {

[[noreturn]] void not_a_terminal()
{
    throw Error("not a terminal");
}

HANDLE handle_of(int fd)
{
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

bool is_console(HANDLE handle)
{
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode);
}

// `text` for WriteConsoleW; bytes that are not UTF-8 become U+FFFD rather than stopping the
// output.
std::wstring console_text(std::string_view text)
{
    if (text.empty() || text.size() > 0x3FFFFFFF) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

}  // namespace

bool is_terminal(int fd)
{
    // A console, not merely a character device: _isatty is true for NUL too.
    return is_console(handle_of(fd));
}

std::optional<WindowSize> window_size(int fd)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(handle_of(fd), &info)) {
        return std::nullopt;
    }
    return WindowSize{info.srWindow.Right - info.srWindow.Left + 1,
                      info.srWindow.Bottom - info.srWindow.Top + 1};
}

void write_standard_error(std::string_view text)
{
    const HANDLE error = handle_of(kStandardError);
    if (is_console(error)) {
        const std::wstring wide = console_text(text);
        std::wstring_view rest(wide);
        while (!rest.empty()) {
            DWORD written = 0;
            if (!::WriteConsoleW(error, rest.data(), static_cast<DWORD>(rest.size()), &written,
                                 nullptr) ||
                written == 0) {
                return;
            }
            rest.remove_prefix(written);
        }
        return;
    }
    // Redirected: the bytes as they are, to a file or a pipe.
    write_all(kStandardError, text);
}

struct RawMode::State {
    windows::Handle owned_input;  // CONIN$, when standard input is not the console
    HANDLE input = nullptr;
    DWORD saved = 0;
    bool restored = false;
    std::optional<interrupt::TerminalRestore> on_signal;
    ConsoleKeyDecoder decoder;
    std::deque<unsigned char> pending;  // bytes of a key not handed out yet
};

RawMode::RawMode(std::string_view restore_sequence) : m_state(std::make_unique<State>())
{
    State& state = *m_state;
    if (!is_terminal(kStandardError)) {
        not_a_terminal();
    }
    if (const HANDLE input = handle_of(kStandardInput); is_console(input)) {
        state.input = input;
    } else {
        // Standard input is a pipe or a file: the questions are still asked at the console.
        state.owned_input.reset(::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, 0, nullptr));
        if (!state.owned_input || !is_console(state.owned_input.get())) {
            not_a_terminal();
        }
        state.input = state.owned_input.get();
    }
    if (!::GetConsoleMode(state.input, &state.saved)) {
        not_a_terminal();
    }
    // Everything printed so far must appear above what comes next.
    std::fflush(stdout);
    std::fflush(stderr);

    state.on_signal.emplace(restore_sequence);
    // Keys one by one, without echo; Ctrl-C arrives as a key, as it does in raw mode.
    const DWORD raw =
        (state.saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                           ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT)) |
        ENABLE_EXTENDED_FLAGS;
    if (!::SetConsoleMode(state.input, raw)) {
        const DWORD error = ::GetLastError();
        restore();
        throw Error("Failed to prepare the terminal for a prompt",
                    windows::windows_error_text(error));
    }
}

RawMode::~RawMode()
{
    restore();
}

void RawMode::restore()
{
    State& state = *m_state;
    if (state.restored) {
        return;
    }
    state.restored = true;
    ::SetConsoleMode(state.input, state.saved);
    state.on_signal.reset();
}

std::optional<unsigned char> RawMode::read_byte(int timeout_ms)
{
    State& state = *m_state;
    const ULONGLONG start = ::GetTickCount64();
    while (state.pending.empty()) {
        DWORD wait = INFINITE;
        if (timeout_ms >= 0) {
            const ULONGLONG spent = ::GetTickCount64() - start;
            if (spent >= static_cast<ULONGLONG>(timeout_ms)) {
                return std::nullopt;
            }
            wait = static_cast<DWORD>(static_cast<ULONGLONG>(timeout_ms) - spent);
        }
        const DWORD ready = ::WaitForSingleObject(state.input, wait);
        if (ready == WAIT_TIMEOUT) {
            return std::nullopt;
        }
        if (ready != WAIT_OBJECT_0) {
            throw Error("Failed to read from the terminal",
                        windows::windows_error_text(::GetLastError()));
        }
        INPUT_RECORD record{};
        DWORD count = 0;
        if (!::ReadConsoleInputW(state.input, &record, 1, &count)) {
            throw Error("Failed to read from the terminal",
                        windows::windows_error_text(::GetLastError()));
        }
        if (count == 0 || record.EventType != KEY_EVENT) {
            continue;  // focus, mouse and resize events
        }
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        const std::string bytes = state.decoder.decode(
            {key.bKeyDown != FALSE, key.wRepeatCount, key.wVirtualKeyCode,
             static_cast<char16_t>(key.uChar.UnicodeChar), key.dwControlKeyState});
        state.pending.insert(state.pending.end(), bytes.begin(), bytes.end());
    }
    const unsigned char byte = state.pending.front();
    state.pending.pop_front();
    return byte;
}

}  // namespace trovela
