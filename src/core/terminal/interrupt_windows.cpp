// Ctrl-C, Ctrl-Break and the console's close on Windows: the console control handler, which
// the system runs on a thread of its own. A build command shares the console and so gets
// the same Ctrl-C from it; the handler only makes sure that it does not outlive the program.
#include "core/terminal/interrupt.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "core/files/fd.hpp"
#include "core/terminal/terminal.hpp"
#include "core/windows/windows_api.hpp"

namespace trovela::interrupt {

namespace {

// The numbers the exit status is made of, as on other systems: 128 + 2 after Ctrl-C or
// Ctrl-Break, 128 + 1 when the console window is closed, 128 + 15 at log-off or shut-down.
constexpr int kInterrupt = 2;
constexpr int kHangUp = 1;
constexpr int kTerminate = 15;

struct Slot {
    std::atomic<bool> claimed{false};
    std::atomic<bool> active{false};
    std::array<char, 64> sequence{};
    std::size_t length = 0;
};

std::array<Slot, 4> g_slots;
std::atomic<int> g_deferrals{0};
std::atomic<int> g_signal{0};
std::atomic<int> g_received{0};
std::atomic<int> g_child{0};  // the process id of the running build command, 0 without one

void restore_terminal()
{
    for (const Slot& slot : g_slots) {
        if (slot.active.load(std::memory_order_acquire)) {
            write_standard_error(std::string_view(slot.sequence.data(), slot.length));
        }
    }
}

void kill_child(int child)
{
    if (child == 0) {
        return;
    }
    const windows::Handle process(
        ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(child)));
    if (process) {
        ::TerminateProcess(process.get(), 128 + kInterrupt);
    }
}

int signal_of(DWORD event)
{
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            return kInterrupt;
        case CTRL_CLOSE_EVENT:
            return kHangUp;
        default:
            return kTerminate;
    }
}

BOOL WINAPI on_control(DWORD event)
{
    const int signal_number = signal_of(event);
    int first = 0;
    g_signal.compare_exchange_strong(first, signal_number);
    const int count = g_received.fetch_add(1) + 1;
    if (count == 1 && g_deferrals.load() > 0) {
        // The child got the same Ctrl-C from the console; the owner ends the work.
        return TRUE;
    }
    // Leaving now: a build command must not outlive the program.
    kill_child(g_child.load());
    restore_terminal();
    ::ExitProcess(static_cast<UINT>(128 + g_signal.load()));
    return TRUE;
}

void install_handler()
{
    static std::once_flag once;
    std::call_once(once, [] { ::SetConsoleCtrlHandler(on_control, TRUE); });
}

int claim_slot(std::string_view sequence)
{
    install_handler();
    for (std::size_t index = 0; index < g_slots.size(); ++index) {
        Slot& slot = g_slots[index];
        bool expected = false;
        if (!slot.claimed.compare_exchange_strong(expected, true)) {
            continue;
        }
        slot.length = std::min(sequence.size(), slot.sequence.size() - 1);
        std::memcpy(slot.sequence.data(), sequence.data(), slot.length);
        slot.active.store(true, std::memory_order_release);
        return static_cast<int>(index);
    }
    return -1;
}

}  // namespace

TerminalRestore::TerminalRestore(std::string_view sequence) : m_slot(claim_slot(sequence)) {}

TerminalRestore::~TerminalRestore()
{
    if (m_slot < 0) {
        return;
    }
    Slot& slot = g_slots[static_cast<std::size_t>(m_slot)];
    slot.active.store(false, std::memory_order_release);
    slot.claimed.store(false, std::memory_order_release);
}

Deferral::Deferral()
{
    install_handler();
    g_deferrals.fetch_add(1);
}

Deferral::~Deferral()
{
    if (m_active) {
        g_deferrals.fetch_sub(1);
    }
}

void Deferral::end()
{
    if (m_active) {
        m_active = false;
        g_deferrals.fetch_sub(1);
    }
    throw_if_pending();
}

// The control handler runs on a thread of its own, so no call of the working thread is
// broken by it: holding signals back is deferring them.
struct HeldSignals::PreviousMask {};

HeldSignals::HeldSignals() = default;

HeldSignals::~HeldSignals()
{
    release();
}

void HeldSignals::release()
{
    m_holding = false;
}

void HeldSignals::checkpoint()
{
    throw_if_pending();
}

void HeldSignals::end()
{
    release();
    m_deferral.end();
}

void forward_signals_to(int child, Reach)
{
    install_handler();
    g_child.store(child);
    // A Ctrl-C that came before the child was there did not reach it.
    if (pending()) {
        kill_child(child);
    }
}

void stop_forwarding_to(int child)
{
    int expected = child;
    g_child.compare_exchange_strong(expected, 0);
}

bool pending()
{
    return g_signal.load() != 0;
}

void throw_if_pending()
{
    if (pending()) {
        throw Interrupted{};
    }
}

int exit_status()
{
    const int signal_number = g_signal.load();
    return signal_number != 0 ? 128 + signal_number : kExitStatus;
}

}  // namespace trovela::interrupt
