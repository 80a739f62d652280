// A second connection to the same server, which sends the far half of each large file
// while the first connection sends the near half: one connection's encryption keeps one
// CPU core busy, and two connections keep twice the bytes in flight to a distant server.
#pragma once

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

    // Waits for the connection. None when it could not be made or has broken off since;
    // the first time, a verbose line says why and that one connection carries on alone.
    SftpConnection* get(bool verbose);

private:
    std::future<SftpConnection> m_opening;
    std::optional<SftpConnection> m_connection;
    bool m_reported = false;
};

}  // namespace trovela
