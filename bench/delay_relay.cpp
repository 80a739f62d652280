// A TCP relay that holds every byte for a fixed delay in each direction, to give a loopback
// connection a round-trip time (the kernel here has no netem).
// Usage: trovela_delay_relay LISTEN_PORT TARGET_PORT DELAY_MS
// Listens on 127.0.0.1:LISTEN_PORT, forwards each connection to 127.0.0.1:TARGET_PORT, and
// runs until it is killed.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/files/fd.hpp"

namespace {

using trovela::Fd;
using Clock = std::chrono::steady_clock;

// One block of bytes read from one side, with the time at which the writer may send it on.
struct Chunk {
    Clock::time_point due;
    std::string bytes;  // empty: the reading side has closed
};

// One direction: a reader that timestamps what arrives and a writer that sends it when due.
class DelayLine {
public:
    DelayLine(int from, int to, std::chrono::milliseconds delay)
        : m_from(from), m_to(to), m_delay(delay)
    {
    }

    // Reads on the calling thread and writes on a second one, so a slow write never delays the
    // timestamp of the next read; it returns only after both loops have returned.
    void run()
    {
        std::thread writer([this] { write_loop(); });
        read_loop();
        writer.join();
    }

private:
    // 64 MiB; room is checked before a chunk is added, so the queue can exceed this by up to one
    // 256 KiB read.
    static constexpr size_t kMaxQueued = 64u << 20;  // bytes held at most

    // When the queue is full the reader stops reading, so the socket buffers fill and the sending
    // peer is slowed instead of the relay growing without bound.
    void read_loop()
    {
        std::vector<char> buffer(256 * 1024);
        while (true) {
            const ssize_t got = ::read(m_from, buffer.data(), buffer.size());
            std::unique_lock lock(m_mutex);
            m_room.wait(lock, [&] { return m_queued < kMaxQueued; });
            // A read of zero or less, whether end of stream or an error, becomes the empty end
            // marker and stops the reader.
            if (got <= 0) {
                m_queue.push_back({Clock::now() + m_delay, {}});
                m_ready.notify_one();
                return;
            }
            m_queue.push_back({Clock::now() + m_delay, std::string(buffer.data(), got)});
            m_queued += static_cast<size_t>(got);
            m_ready.notify_one();
        }
    }

    // Every due time is the read time plus the same delay and chunks are queued in read order, so
    // the front is always the next one due; with 50 ms, chunks read at 0 and 10 ms go out at 50
    // and 60 ms.
    void write_loop()
    {
        while (true) {
            Chunk chunk;
            {
                // The lock is released before sleeping so the reader can keep queueing while this
                // thread waits.
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [&] { return !m_queue.empty(); });
                chunk = std::move(m_queue.front());
                m_queue.pop_front();
                m_queued -= chunk.bytes.size();
                m_room.notify_one();
            }
            std::this_thread::sleep_until(chunk.due);
            // A half-close passes the end of stream on to the other peer while the opposite
            // direction keeps running.
            if (chunk.bytes.empty()) {
                ::shutdown(m_to, SHUT_WR);
                return;
            }
            if (!trovela::write_all(m_to, chunk.bytes)) {
                return;
            }
        }
    }

    int m_from;  // both owned by the relay
    int m_to;
    std::chrono::milliseconds m_delay;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_room;
    std::deque<Chunk> m_queue;
    size_t m_queued = 0;
};

// The port is cut to 16 bits, so 70000 becomes 4464.
sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// Each direction gets its own DelayLine, so a round trip pays the delay twice: 50 ms gives about
// 100 ms.
void relay(Fd client, int target_port, std::chrono::milliseconds delay)
{
    const Fd server(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = loopback(target_port);
    if (!server ||
        ::connect(server.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return;
    }
    // Without TCP_NODELAY, small chunks could be held back by Nagle's algorithm, adding delay
    // beyond the configured one.
    const int one = 1;
    ::setsockopt(server.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    DelayLine up(client.get(), server.get(), delay);
    DelayLine down(server.get(), client.get(), delay);
    // Both sockets live in this frame and upstream is joined before returning, so neither line
    // outlives the descriptors it uses.
    std::thread upstream([&] { up.run(); });
    down.run();
    upstream.join();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s LISTEN_PORT TARGET_PORT DELAY_MS\n", argv[0]);
        return 2;
    }
    const int listen_port = std::atoi(argv[1]);
    const int target_port = std::atoi(argv[2]);
    // atoi gives 0 for text that is not a number, so a bad DELAY_MS forwards without any hold.
    const std::chrono::milliseconds delay(std::atoi(argv[3]));
    const Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Lets the relay be restarted on the same port while earlier connections linger in TIME_WAIT.
    const int one = 1;
    ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in address = loopback(listen_port);
    if (!listener ||
        ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 16) != 0) {
        std::perror("listen");
        return 1;
    }
    while (true) {
        // A failed accept is skipped, and the loop waits for the next connection.
        Fd client(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client) {
            continue;
        }
        // The detached thread takes the client socket over; main never waits for it.
        std::thread(relay, std::move(client), target_port, delay).detach();
    }
}
