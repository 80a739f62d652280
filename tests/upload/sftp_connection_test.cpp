// Connection failures: refused, unresolvable, silent and stalled servers.
#include "upload/sftp_connection.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "support/capture.hpp"
#include "support/refusing_port.hpp"
#include "upload/sftp_fixture.hpp"

namespace trovela {
namespace {

using namespace testing;  // the SFTP fixture and its helpers
namespace fs = std::filesystem;

// Connection failures throw from upload_via_sftp itself, through upload_error, rather than
// appearing as per-file results.
TEST_F(SftpUpload, ConnectionFailuresAreErrorsOfTheWholeUpload)
{
    const RefusingPort refusing;
    SftpSettings config = settings();
    config.port = refusing.port();
    EXPECT_EQ(
        upload_error(config).message(),
        "Failed to connect to 127.0.0.1:" + std::to_string(config.port) + ": Connection refused");

    // A name longer than DNS allows fails in the resolver without asking any server.
    config.host = std::string(70, 'a') + ".invalid";
    // The resolver's own error is kept as exactly one cause below the top message.
    const Error unresolved = upload_error(config);
    EXPECT_EQ(unresolved.message(), "Failed to resolve hostname: " + config.host);
    EXPECT_EQ(unresolved.causes().size(), 1u);
}

TEST_F(SftpUpload, ConnectTriesEachAddressInTurn)
{
    const RefusingPort refusing;
    // Each resolves to a single address, so the list passed below puts the refusing address first
    // and the listening one second.
    const auto closed = resolve_tcp("127.0.0.1", refusing.port());
    const auto open = resolve_tcp("127.0.0.1", server->port());
    ASSERT_EQ(closed.size(), 1u);
    ASSERT_EQ(open.size(), 1u);
    Fd socket;
    const std::string err = testing::captured_stderr([&] {
        // The final argument turns on the "[verbose]" lines on stderr. The expected text shows
        // that the refusal is logged, the next address is tried, and connect_first stops at the
        // first address that connects.
        socket = connect_first({closed[0], open[0]}, "somehost:22", std::chrono::seconds(5), true);
    });
    EXPECT_TRUE(socket.valid());
    EXPECT_EQ(err, "[verbose] Trying to connect to " + closed[0].text() + "...\n" +
                       "[verbose] Failed to connect to " + closed[0].text() +
                       ": Connection refused\n" + "[verbose] Trying to connect to " +
                       open[0].text() + "...\n" + "[verbose] Connected to " + open[0].text() +
                       "\n");
}

TEST_F(SftpUpload, SilentServerEndsTheHandshakeAfterTheTimeout)
{
    // The kernel accepts connections on a listening socket without the program answering.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel choose the port, and getsockname then reads it back into `address`.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The kernel completes connections into the backlog without accept, so the client's connect
    // succeeds and then waits for a greeting that never comes.
    ASSERT_EQ(::listen(listener, 4), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    // Closes the listener when the test ends.
    const Fd owner(listener);

    SftpSettings config = settings();
    config.port = ntohs(address.sin_port);
    SftpLimits limits;
    // With a 300 ms I/O timeout, the wait for the silent server ends quickly and is reported as a
    // handshake failure, not a connect error.
    limits.io_timeout = std::chrono::milliseconds(300);
    const Error error = upload_error(config, limits);
    EXPECT_EQ(error.message(), "SSH handshake failed");
}

// Forwards one connection to `target_port` until `limit` bytes went towards it, then
// forwards nothing more, as a connection whose peer vanished behaves.
class FreezingProxy {
public:
    // The port is bound to loopback and read back before the thread starts. If bind, listen or
    // getsockname fails, the constructor throws and no thread is left running.
    FreezingProxy(std::uint16_t target_port, size_t limit)
        : m_listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)),
          m_target(target_port),
          m_limit(limit)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener.get(), 1) != 0 ||
            ::getsockname(m_listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("proxy cannot listen");
        }
        m_port = ntohs(address.sin_port);
        // Started last, because run reads m_listener, m_target and m_limit.
        m_thread = std::thread([this] { run(); });
    }
    FreezingProxy(const FreezingProxy&) = delete;
    FreezingProxy& operator=(const FreezingProxy&) = delete;
    // The 50 ms polls and 20 ms sleeps in run check m_stop, so join returns shortly after. The
    // sockets opened in run close as it returns.
    ~FreezingProxy()
    {
        m_stop = true;
        m_thread.join();
    }

    [[nodiscard]] std::uint16_t port() const { return m_port; }

private:
    // Waits for `fd` to become readable, looking at the stop flag now and then.
    bool wait_readable(int fd)
    {
        while (!m_stop) {
            pollfd entry{fd, POLLIN, 0};
            // A poll error is handled like a timeout and polled again.
            if (::poll(&entry, 1, 50) > 0) {
                return true;
            }
        }
        return false;
    }

    void run()
    {
        if (!wait_readable(m_listener.get())) {
            return;
        }
        // Only one connection is ever accepted.
        const Fd client(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        const Fd server(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(m_target);
        // If accept fails or the target cannot be reached, run returns and closes the client
        // socket, which the peer sees as a dropped connection.
        if (!client ||
            ::connect(server.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            return;
        }
        size_t upstream = 0;
        char buffer[16384];
        // Only bytes read from the client (i == 0) count toward m_limit. The limit is checked once
        // per poll round, so up to two 16 KiB reads can pass beyond it.
        while (!m_stop && upstream < m_limit) {
            pollfd entries[2] = {{client.get(), POLLIN, 0}, {server.get(), POLLIN, 0}};
            if (::poll(entries, 2, 50) <= 0) {
                continue;
            }
            for (int i = 0; i < 2; ++i) {
                if (entries[i].revents == 0) {
                    continue;
                }
                const ssize_t got = ::read(entries[i].fd, buffer, sizeof buffer);
                // A read of 0 (peer closed), a read error or a short write ends forwarding,
                // closing both sockets.
                if (got <= 0 ||
                    ::write(entries[1 - i].fd, buffer, static_cast<size_t>(got)) != got) {
                    return;
                }
                upstream += i == 0 ? static_cast<size_t>(got) : 0;
            }
        }
        // Past the limit both sockets stay open but idle, so neither peer gets an error and the
        // client must notice through its own I/O timeout.
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    Fd m_listener;
    std::uint16_t m_port = 0;
    std::uint16_t m_target;
    size_t m_limit;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST_F(SftpUpload, StalledConnectionFailsEachFileWithinTheTimeout)
{
    // A 512 KiB limit lets the handshake through but freezes the link during the 4 MiB file.
    const FreezingProxy proxy(server->port(), 512 * 1024);
    // The host key is listed under the proxy's port, because the client checks it against the host
    // and port it actually connects to.
    home.write_known_hosts("[127.0.0.1]:" + std::to_string(proxy.port()) + " " +
                           server->host_key() + "\n");
    SftpSettings config = settings();
    config.port = proxy.port();
    SftpLimits limits;
    // Long enough for the handshake on a busy machine, short for a test.
    limits.io_timeout = std::chrono::seconds(3);
    const std::string big = local("big.apk", random_bytes(4 * 1024 * 1024));
    const std::string small = local("small.apk", "small");

    const auto results =
        upload_via_sftp(config, {{big, "big.apk"}, {small, "small.apk"}}, {}, limits);

    // The first file fails by timeout. The second is not retried over a new connection; it fails
    // with the lost connection.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0].success);
    EXPECT_NE(results[0].error.value_or("").find("Timed out"), std::string::npos)
        << results[0].error.value_or("");
    EXPECT_FALSE(results[1].success);
    EXPECT_TRUE(results[1].error.value_or("").starts_with(
        "Failed to upload " + small + " to small.apk: Connection to the server lost: "))
        << results[1].error.value_or("");
    // Neither file appears on the server under its final name.
    EXPECT_FALSE(fs::exists(server->root() / "big.apk"));
    EXPECT_FALSE(fs::exists(server->root() / "small.apk"));
}

}  // namespace
}  // namespace trovela
