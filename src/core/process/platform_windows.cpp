// Process facts on Windows: the wide environment, command line and module name, and a
// console made ready for UTF-8 and colours.
#include "core/process/platform.hpp"

#include <fcntl.h>
#include <io.h>

#include <cstdlib>
#include <memory>

#include "core/error.hpp"
#include "core/windows/windows_api.hpp"

// After <windows.h>, which it needs.
#include <shellapi.h>

namespace trovela {

const Platform kHostPlatform = Platform::windows;

namespace {

// The console as this program found it, put back when it ends: the console belongs to the
// shell that started the program too.
struct ConsoleState {
    UINT output_code_page = 0;
    UINT input_code_page = 0;
    DWORD output_mode = 0;
    DWORD error_mode = 0;
    bool output_is_console = false;
    bool error_is_console = false;
};

ConsoleState g_console;

void restore_console()
{
    if (g_console.output_code_page != 0) {
        ::SetConsoleOutputCP(g_console.output_code_page);
    }
    if (g_console.input_code_page != 0) {
        ::SetConsoleCP(g_console.input_code_page);
    }
    if (g_console.output_is_console) {
        ::SetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), g_console.output_mode);
    }
    if (g_console.error_is_console) {
        ::SetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), g_console.error_mode);
    }
}

// Colours and cursor movements are escape sequences, which a console draws only in its
// virtual-terminal mode. A console that refuses the mode still works, uncoloured escapes
// aside.
void enable_virtual_terminal(DWORD which, DWORD& saved, bool& is_console)
{
    const HANDLE handle = ::GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &saved)) {
        return;
    }
    is_console = true;
    ::SetConsoleMode(handle, saved | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

void prepare_console()
{
    // Lines end in "\n" on every system: the C runtime's text mode would write "\r\n" into
    // pipes and files, and change what scripts reading the output compare.
    ::_setmode(1, _O_BINARY);
    ::_setmode(2, _O_BINARY);
    g_console.output_code_page = ::GetConsoleOutputCP();
    g_console.input_code_page = ::GetConsoleCP();
    // Text inside is UTF-8; bytes written to the console are taken as such.
    if (g_console.output_code_page != 0) {
        ::SetConsoleOutputCP(CP_UTF8);
    }
    if (g_console.input_code_page != 0) {
        ::SetConsoleCP(CP_UTF8);
    }
    enable_virtual_terminal(STD_OUTPUT_HANDLE, g_console.output_mode, g_console.output_is_console);
    enable_virtual_terminal(STD_ERROR_HANDLE, g_console.error_mode, g_console.error_is_console);
    std::atexit(restore_console);
}

struct LocalFreer {
    void operator()(wchar_t** arguments) const { ::LocalFree(arguments); }
};

}  // namespace

std::vector<std::string> program_arguments(int argc, char** argv)
{
    prepare_console();
    int count = 0;
    const std::unique_ptr<wchar_t*, LocalFreer> wide(
        ::CommandLineToArgvW(::GetCommandLineW(), &count));
    if (!wide) {
        return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
    }
    std::vector<std::string> arguments;
    for (int index = 1; index < count; ++index) {
        // An argument that is not valid UTF-16 keeps a replacement character in its place
        // and is refused later like any other unknown value.
        try {
            arguments.push_back(windows::utf8_from_wide(wide.get()[index]));
        } catch (const Error&) {
            arguments.emplace_back("\xEF\xBF\xBD");
        }
    }
    return arguments;
}

std::optional<std::string> environment_variable(const char* name)
{
    const std::wstring wide_name = windows::wide_from_utf8(name);
    std::wstring value(256, L'\0');
    while (true) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                       static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::string();
        }
        if (length < value.size()) {
            value.resize(length);
            break;
        }
        value.resize(length);
    }
    try {
        return windows::utf8_from_wide(value);
    } catch (const Error&) {
        return std::nullopt;  // a value no UTF-8 text can hold counts as unset
    }
}

std::optional<std::string> env_value(const char* name)
{
    auto value = environment_variable(name);
    if (value && value->empty()) {
        return std::nullopt;
    }
    return value;
}

std::filesystem::path executable_path()
{
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            windows::throw_windows_error(::GetLastError());
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        if (buffer.size() >= 32768) {
            windows::throw_windows_error(ERROR_INSUFFICIENT_BUFFER);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::filesystem::path installed_data_folder(const std::filesystem::path&)
{
    const auto program_files = env_value("ProgramFiles");
    const std::filesystem::path base =
        program_files ? std::filesystem::path(windows::wide_from_utf8(*program_files))
                      : std::filesystem::path(L"C:\\Program Files");
    return base / L"trovela";
}

}  // namespace trovela
