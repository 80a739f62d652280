// The SIGINT handler and the table of terminal restorations it performs.
#include "core/interrupt.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "core/fd.hpp"

namespace trovela::interrupt {

namespace {

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler relies on lock-free atomics");

// One registered restoration. The handler reads only slots whose `active` flag it sees
// set; their fields are written before that flag and left alone until it is cleared.
struct Slot {
    std::atomic<bool> claimed{false};
    std::atomic<bool> active{false};
    std::array<char, 64> sequence{};
    size_t length = 0;
};

std::array<Slot, 4> g_slots;
std::atomic<int> g_deferrals{0};
std::atomic<int> g_interrupts{0};

// Only async-signal-safe calls from here on.
void restore_terminal()
{
    for (const Slot& slot : g_slots) {
        if (!slot.active.load(std::memory_order_acquire)) {
            continue;
        }
        write_all(STDERR_FILENO, std::string_view(slot.sequence.data(), slot.length));
    }
}

extern "C" void on_interrupt(int)
{
    const int count = g_interrupts.fetch_add(1) + 1;
    if (count == 1 && g_deferrals.load() > 0) {
        return;
    }
    restore_terminal();
    ::_exit(kExitStatus);
}

// Installs the handler once; a SIGINT that the program was started with ignored stays
// ignored (as a shell's background job expects).
void install_handler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (::sigaction(SIGINT, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
            return;
        }
        struct sigaction action {};
        action.sa_handler = on_interrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &action, nullptr);
    });
}

int claim_slot(std::string_view sequence)
{
    install_handler();
    for (size_t index = 0; index < g_slots.size(); ++index) {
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
    return -1;  // more restorations at once than any screen uses: skip this one
}

}  // namespace

TerminalRestore::TerminalRestore(std::string_view sequence) : m_slot(claim_slot(sequence)) {}

TerminalRestore::~TerminalRestore()
{
    if (m_slot < 0) {
        return;
    }
    Slot& slot = g_slots[static_cast<size_t>(m_slot)];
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

bool pending()
{
    return g_interrupts.load() > 0;
}

void throw_if_pending()
{
    if (pending()) {
        throw Interrupted{};
    }
}

}  // namespace trovela::interrupt
