/*
 * Checks that replacing a connected SshSession with a fresh one makes the old session end its SSH
 * connection politely, as seen in a local sshd's log. The test completes a real handshake over
 * TCP, marks the session connected, then assigns a new session over it and reads what the server
 * logged once the client was gone.
 */
#include "core/net/ssh.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/net/tcp.hpp"
#include "support/sshd_fixture.hpp"

namespace trovela {
namespace {

using namespace std::chrono_literals;

// What the server logged after `mark` (an earlier size of its log), once it has seen the
// client go.
std::string log_after_client_left(const testing::SshdServer& server, std::size_t mark)
{
    // The ten-second cap keeps a server that never logs the close from hanging the test; the log
    // read so far is returned instead.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::string log = server.log().substr(mark);
    while (log.find("Disconnected from") == std::string::npos &&
           log.find("Connection closed") == std::string::npos &&
           log.find("Connection reset") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        log = server.log().substr(mark);
    }
    return log;
}

TEST(SshSession, AssigningToAConnectedSessionSaysGoodbyeToItsServer)
{
    TROVELA_SKIP_WITHOUT_SSHD();
    const testing::SshdServer server;
    // Only log text written after this size belongs to this test.
    const std::size_t mark = server.log().size();
    const Socket socket = connect_tcp(resolve_tcp("127.0.0.1", server.port()).at(0), 10s);
    SshSession session = SshSession::create();
    libssh2_session_set_timeout(session.get(), 10000);
    ASSERT_EQ(libssh2_session_handshake(session.get(), socket.get()), 0) << session.last_error();
    session.mark_connected(socket.get());

    // The socket is shut down right after this, so "disconnected by user" can only come from a
    // disconnect message sent while the old session is replaced here.
    session = SshSession::create();
    ::shutdown(socket.get(), SHUT_RDWR);
    EXPECT_THAT(log_after_client_left(server, mark), ::testing::HasSubstr("disconnected by user"));
}

}  // namespace
}  // namespace trovela
