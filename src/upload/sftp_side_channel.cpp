/*
 * Speaks SFTP version 3 packets directly over its own libssh2 channel, so that it can learn the
 * server's extensions and send posix-rename. open starts the sftp subsystem, sends INIT with
 * version 3, reads the VERSION reply and records each extension name. posix_rename sends one
 * EXTENDED request with a fresh id and reads a single STATUS reply. Each request waits for its own
 * reply before returning, so exactly one request is outstanding at a time. send and receive loop
 * over libssh2 writes and reads and retry on EAGAIN.
 */
#include "upload/sftp_side_channel.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/error.hpp"
#include "core/net/ssh_wire.hpp"

namespace trovela {

namespace {

using namespace ssh_wire;

// SFTP version 3 packet types.
constexpr unsigned char kInit = 1;
constexpr unsigned char kVersion = 2;
constexpr unsigned char kStatus = 101;
constexpr unsigned char kExtended = 200;
// An incoming packet longer than 256 KiB is rejected in receive().
constexpr std::uint32_t kMaxPacket = 256 * 1024;

// A packet: its length, then `type` and `body`.
std::string packet(unsigned char type, std::string_view body)
{
    std::string out;
    // The length counts the type byte plus the body. For example, INIT with its 4-byte version
    // gets length 5 and is 9 bytes on the wire.
    put_u32(out, static_cast<std::uint32_t>(body.size() + 1));
    out += static_cast<char>(type);
    out += body;
    return out;
}

}  // namespace

SftpSideChannel SftpSideChannel::open(const SshSession& session)
{
    const std::string failed = "Failed to open a second SFTP channel";
    LIBSSH2_CHANNEL* raw = libssh2_channel_open_session(session.get());
    if (raw == nullptr) {
        throw Error(failed, session.last_error());
    }
    // The channel is wrapped before the subsystem request, so a throw below frees it through
    // ChannelFree.
    SftpSideChannel channel(raw);
    if (libssh2_channel_subsystem(raw, "sftp") != 0) {
        throw Error(failed, session.last_error());
    }
    std::string version;
    put_u32(version, 3);
    channel.send(session, packet(kInit, version));
    auto [type, body] = channel.receive(session);
    if (type != kVersion) {
        throw Error(failed, "the server did not answer with its SFTP version");
    }
    std::string_view rest = body;
    // The server's version number is skipped and is not checked.
    take_u32(rest);
    while (!rest.empty()) {
        auto name = take_string(rest);
        auto data = take_string(rest);
        // A truncated name or data field ends the list, and the names read before it are kept.
        if (!name || !data) {
            break;
        }
        channel.m_extensions.emplace_back(*name);
    }
    return channel;
}

bool SftpSideChannel::offers(std::string_view name) const
{
    return std::ranges::find(m_extensions, name) != m_extensions.end();
}

SftpReply SftpSideChannel::posix_rename(const SshSession& session, std::string_view from,
                                        std::string_view to)
{
    // Ids start at 1 and grow by one per request, so a reply can be matched to its request.
    const std::uint32_t id = m_next_id++;
    std::string body;
    put_u32(body, id);
    put_string(body, "posix-rename@openssh.com");
    put_string(body, from);
    put_string(body, to);
    send(session, packet(kExtended, body));
    const auto [type, reply] = receive(session);
    std::string_view rest = reply;
    const auto reply_id = take_u32(rest);
    const auto status = take_u32(rest);
    // The call throws when the reply is not STATUS, carries another id, or is too short to hold a
    // status code.
    if (type != kStatus || reply_id != id || !status) {
        throw Error("Unexpected reply from the SFTP server to a rename");
    }
    // A reply without a message text yields an empty message.
    return {*status, std::string(take_string(rest).value_or(""))};
}

void SftpSideChannel::send(const SshSession& session, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = libssh2_channel_write(m_channel.get(), bytes.data(), bytes.size());
        // EAGAIN is retried at once, without waiting.
        if (sent == LIBSSH2_ERROR_EAGAIN) {
            continue;
        }
        // A write of zero bytes counts as a failure, so the loop cannot spin without progress.
        if (sent <= 0) {
            throw Error("Failed to send to the SFTP server", session.last_error());
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

std::pair<unsigned char, std::string> SftpSideChannel::receive(const SshSession& session)
{
    const auto read_exactly = [&](std::string& out, std::size_t size) {
        // The read bytes are appended after whatever out already holds.
        std::size_t have = out.size();
        out.resize(have + size);
        while (have < out.size()) {
            const ssize_t got =
                libssh2_channel_read(m_channel.get(), out.data() + have, out.size() - have);
            if (got == LIBSSH2_ERROR_EAGAIN) {
                continue;
            }
            if (got < 0) {
                throw Error("Failed to read from the SFTP server", session.last_error());
            }
            // libssh2 waits for data itself: nothing read means the channel has ended (also
            // when it was closed without an end-of-file first), and asking again would spin.
            if (got == 0) {
                throw Error("The SFTP server closed the channel");
            }
            have += static_cast<std::size_t>(got);
        }
    };
    std::string header;
    // The header is the 4-byte length followed by the 1-byte type.
    read_exactly(header, 5);
    std::string_view view = header;
    const std::uint32_t length = take_u32(view).value_or(0);
    // The length includes the type byte, so 0 is impossible. A length of 1 means an empty body.
    if (length < 1 || length > kMaxPacket) {
        throw Error(fmt::format("The SFTP server sent a packet of {} bytes", length));
    }
    std::string body;
    read_exactly(body, length - 1);
    return {static_cast<unsigned char>(header[4]), std::move(body)};
}

}  // namespace trovela
