// Child processes on Windows: CreateProcessW with two pipes, one reader thread per pipe, and
// a job object that takes whatever the command starts down with it. The child shares the
// console, so Ctrl-C reaches it from there and it may ask questions there.
#include "core/process/process.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <thread>

#include "core/error.hpp"
#include "core/process/child_output.hpp"
#include "core/process/platform.hpp"
#include "core/terminal/interrupt.hpp"
#include "core/windows/windows_api.hpp"

namespace trovela {

namespace {

constexpr DWORD kPipeSize = 1 << 20;

}  // namespace

std::string exit_status_text(const ExitStatus& status)
{
    if (!status.code) {
        return "ended without a status";
    }
    // NTSTATUS values (0xC000013A: ended by Ctrl-C) read better in hexadecimal.
    const auto code = static_cast<std::uint32_t>(*status.code);
    if (code >= 0x80000000U) {
        return fmt::format("exit status 0x{:08X}", code);
    }
    return fmt::format("exit status {}", *status.code);
}

struct ChildProcess::Shared : ChildOutputQueue {
    windows::Handle process;
    windows::Handle job;  // kills the whole tree when closed
};

namespace {

using windows::Handle;

// Reads a pipe for read_lines; the end of the writer is the end of the stream.
class PipeSource {
public:
    explicit PipeSource(Handle pipe) : m_pipe(std::move(pipe)) {}

    std::ptrdiff_t read(char* buffer, std::size_t size)
    {
        DWORD got = 0;
        const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (!::ReadFile(m_pipe.get(), buffer, wanted, &got, nullptr)) {
            return -1;  // ERROR_BROKEN_PIPE: every writer is gone
        }
        return static_cast<std::ptrdiff_t>(got);
    }

    // An anonymous pipe has nothing to wait on for its writers' going alone.
    void pause() { std::this_thread::sleep_for(child_output::kGatherPause); }

private:
    Handle m_pipe;
};

// A pipe whose writing end the child inherits and whose reading end stays here.
std::pair<Handle, Handle> make_pipe()
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!::CreatePipe(&read, &write, &inherit, kPipeSize)) {
        windows::throw_windows_error(::GetLastError());
    }
    Handle read_end(read);
    Handle write_end(write);
    ::SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);
    return {std::move(read_end), std::move(write_end)};
}

// This program's standard input for the child, inheritable; the NUL device when there is
// none (a service, a CI runner without input).
Handle child_input()
{
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    HANDLE copy = nullptr;
    if (input != nullptr && input != INVALID_HANDLE_VALUE &&
        ::DuplicateHandle(::GetCurrentProcess(), input, ::GetCurrentProcess(), &copy, 0, TRUE,
                          DUPLICATE_SAME_ACCESS)) {
        return Handle(copy);
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return Handle(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, 0, nullptr));
}

bool is_file(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The program file for `program`: a path is taken as it is; a bare name is looked up in the
// folders of PATH, with ".exe" or ".com" added when it has no extension. Unlike
// CreateProcessW's own search, the current folder is not searched first, so a "cmd.exe"
// inside a project cannot stand in for the system's.
std::wstring find_program(const std::string& program)
{
    const std::wstring name = windows::wide_from_utf8(program);
    if (name.find_first_of(L"\\/:") != std::wstring::npos) {
        return name;
    }
    const bool has_extension = name.find(L'.') != std::wstring::npos;
    const std::wstring path_value = windows::wide_from_utf8(env_value("PATH").value_or(""));
    std::size_t start = 0;
    while (start <= path_value.size()) {
        std::size_t end = path_value.find(L';', start);
        if (end == std::wstring::npos) {
            end = path_value.size();
        }
        std::wstring folder = path_value.substr(start, end - start);
        start = end + 1;
        folder.erase(std::remove(folder.begin(), folder.end(), L'"'), folder.end());
        if (folder.empty()) {
            continue;
        }
        if (folder.back() != L'\\' && folder.back() != L'/') {
            folder += L'\\';
        }
        for (const wchar_t* extension : {L"", L".exe", L".com"}) {
            if (has_extension != (*extension == L'\0')) {
                continue;
            }
            const std::wstring candidate = folder + name + extension;
            if (is_file(candidate)) {
                return candidate;
            }
        }
    }
    throw Error(fmt::format("'{}' was not found in the folders of PATH", program));
}

std::wstring upper(std::wstring_view text)
{
    std::wstring out(text);
    for (wchar_t& c : out) {
        c = static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(c)));
    }
    return out;
}

// The inherited environment with `additions` put in, as the block CreateProcessW takes:
// names compare without case, as Windows compares them, and the block is sorted.
std::wstring child_environment(const EnvironmentAdditions& additions)
{
    std::map<std::wstring, std::wstring> entries;  // by upper-case name
    const std::unique_ptr<wchar_t, decltype(&::FreeEnvironmentStringsW)> block(
        ::GetEnvironmentStringsW(), &::FreeEnvironmentStringsW);
    for (const wchar_t* entry = block.get(); entry != nullptr && *entry != L'\0';
         entry += std::wcslen(entry) + 1) {
        const std::wstring_view text(entry);
        // "=C:=C:\work": the per-drive folders, whose name starts with "=".
        const std::size_t equals = text.find(L'=', 1);
        entries[upper(text.substr(0, equals))] = std::wstring(text);
    }
    for (const auto& [name, value] : additions) {
        const std::wstring wide_name = windows::wide_from_utf8(name);
        entries[upper(wide_name)] = wide_name + L"=" + windows::wide_from_utf8(value);
    }
    std::wstring result;
    for (const auto& entry : entries) {
        result += entry.second;
        result.push_back(L'\0');
    }
    result.push_back(L'\0');
    return result;
}

// A job that kills every process in it once its last handle closes, so a build command
// cannot outlive this program, nor leave what it started running. Nothing when the system
// refuses (an enclosing job that forbids nesting): the command still runs.
Handle make_job()
{
    Handle job(::CreateJobObjectW(nullptr, nullptr));
    if (!job) {
        return job;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits)) {
        job.reset();
    }
    return job;
}

}  // namespace

ChildProcess::ChildProcess(int pid, bool own_group, std::unique_ptr<Shared> shared)
    : m_pid(pid), m_own_group(own_group), m_shared(std::move(shared))
{
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)),
      m_own_group(other.m_own_group),
      m_shared(std::move(other.m_shared)),
      m_readers(std::move(other.m_readers))
{
}

ChildProcess ChildProcess::start(const ShellCommand& command,
                                 const EnvironmentAdditions& environment)
{
    const std::wstring program = find_program(command.program);
    std::wstring line = windows::wide_from_utf8(windows_command_line(command));
    std::wstring variables = child_environment(environment);
    auto [out_read, out_write] = make_pipe();
    auto [err_read, err_write] = make_pipe();
    const Handle input = child_input();

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = out_write.get();
    startup.hStdError = err_write.get();
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                          CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED, variables.data(), nullptr,
                          &startup, &info)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            throw Error(fmt::format("'{}' was not found", command.program));
        }
        windows::throw_windows_error(error);
    }
    auto shared = std::make_unique<Shared>();
    shared->process.reset(info.hProcess);
    const Handle thread(info.hThread);
    shared->job = make_job();
    if (shared->job && !::AssignProcessToJobObject(shared->job.get(), info.hProcess)) {
        shared->job.reset();
    }
    ::ResumeThread(thread.get());
    // Only the child may hold the writing ends, so that the readers see the end of output
    // when it (and whatever it started) is done.
    out_write.reset();
    err_write.reset();
    const int pid = static_cast<int>(info.dwProcessId);
    interrupt::forward_signals_to(pid, interrupt::Reach::process);

    ChildProcess child(pid, false, std::move(shared));
    ChildOutputQueue& queue = *child.m_shared;
    child.m_readers.emplace_back([pipe = std::move(out_read), &queue]() mutable {
        read_lines(PipeSource(std::move(pipe)), OutputStream::out, queue);
    });
    child.m_readers.emplace_back([pipe = std::move(err_read), &queue]() mutable {
        read_lines(PipeSource(std::move(pipe)), OutputStream::err, queue);
    });
    return child;
}

ChildProcess::~ChildProcess()
{
    if (m_pid > 0 && m_shared) {
        if (m_shared->job) {
            ::TerminateJobObject(m_shared->job.get(), 1);
        } else {
            ::TerminateProcess(m_shared->process.get(), 1);
        }
        ::WaitForSingleObject(m_shared->process.get(), INFINITE);
        interrupt::stop_forwarding_to(m_pid);
    }
    if (m_shared) {
        m_shared->abandon();
    }
    join_readers();
}

bool ChildProcess::next_output(OutputLines& lines)
{
    if (m_shared->take(lines)) {
        return true;
    }
    join_readers();
    return false;
}

ExitStatus ChildProcess::wait()
{
    if (m_pid <= 0 || !m_shared) {
        throw Error(system_error_text(ECHILD));
    }
    if (::WaitForSingleObject(m_shared->process.get(), INFINITE) != WAIT_OBJECT_0) {
        windows::throw_windows_error(::GetLastError());
    }
    DWORD code = 0;
    if (!::GetExitCodeProcess(m_shared->process.get(), &code)) {
        windows::throw_windows_error(::GetLastError());
    }
    interrupt::stop_forwarding_to(std::exchange(m_pid, -1));
    // The command ended by itself: what it left running on purpose (a build daemon) stays,
    // as it does on other systems.
    if (m_shared->job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        ::SetInformationJobObject(m_shared->job.get(), JobObjectExtendedLimitInformation, &limits,
                                  sizeof limits);
    }
    ExitStatus exit;
    exit.code = static_cast<int>(code);
    return exit;
}

}  // namespace trovela
