// A second connection to the same server, which sends the far half of each large file
// while the first connection sends the near half: one connection's encryption keeps one
// CPU core busy, and two connections keep twice the bytes in flight to a distant server.
#pragma once

#include <functional>
#include <future>
#include <optional>
#include <string>

#include "upload/sftp_connection.hpp"
#include "upload/sftp_upload.hpp"

namespace trovela {

class SecondSftpConnection {
public:
    // Starts connecting in the background, quietly, with the same settings and checks as
    // the first connection.
    SecondSftpConnection(const SftpSettings& settings, const SftpLimits& limits);
    SecondSftpConnection(const SecondSftpConnection&) = delete;
    SecondSftpConnection& operator=(const SecondSftpConnection&) = delete;
    ~SecondSftpConnection();

    // The connection, waiting for it a little the first time (in short slices, running
    // `while_waiting`, which may throw), not at all later. None while it is still being
    // made (a later file asks again), or when it could not be made or has broken off since;
    // then, the first time, a verbose line says why and that one connection carries on alone.
    SftpConnection* get(bool verbose, const std::function<void()>& while_waiting);

private:
    // Whether the connection is made (or has failed), waiting for it no longer than the
    // first file's share of patience.
    bool ready(const std::function<void()>& while_waiting);

    std::future<SftpConnection> m_opening;
    bool m_waited = false;
    std::optional<SftpConnection> m_connection;
    bool m_reported = false;
};

}  // namespace trovela
