// A second SFTP session on the same SSH connection, spoken by this program itself: libssh2
// neither shows which extensions the server announced in its version reply nor sends
// extended requests, and it drops the text of the server's status replies.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/net/ssh.hpp"

namespace trovela {

// A server's answer to one request.
struct SftpReply {
    std::uint32_t status = 0;  // 0: success
    std::string message;       // the server's own words, possibly empty
};

class SftpSideChannel {
public:
    // Opens the channel, starts SFTP on it and reads the server's version reply. Throws
    // Error when the server refuses.
    static SftpSideChannel open(const SshSession& session);

    // Whether the server announced the extension `name` ("posix-rename@openssh.com").
    [[nodiscard]] bool offers(std::string_view name) const;

    // Renames `from` onto `to`, replacing it in one step (posix-rename@openssh.com). Throws
    // Error when the channel fails.
    SftpReply posix_rename(const SshSession& session, std::string_view from, std::string_view to);

private:
    struct ChannelFree {
        void operator()(LIBSSH2_CHANNEL* channel) const noexcept { libssh2_channel_free(channel); }
    };
    explicit SftpSideChannel(LIBSSH2_CHANNEL* channel) : m_channel(channel) {}

    void send(const SshSession& session, std::string_view packet);
    // The next packet's type and body.
    std::pair<unsigned char, std::string> receive(const SshSession& session);

    std::unique_ptr<LIBSSH2_CHANNEL, ChannelFree> m_channel;
    std::vector<std::string> m_extensions;
    std::uint32_t m_next_id = 1;
};

}  // namespace trovela
