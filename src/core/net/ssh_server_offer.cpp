/*
 * Reads an SSH server's first key-exchange message straight from a socket and tells which kinds of
 * algorithm it shares none of with this program. read_server_offer sends a version line, skips the
 * server's banner and version lines, reads one unencrypted packet and passes its payload to
 * parse_server_offer, which keeps four of its name-lists. algorithm_mismatches compares those
 * lists with offered_ssh_algorithms and returns one message per kind without a common name, and
 * none when every kind overlaps.
 */
#include "core/net/ssh_server_offer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

#include "core/net/ssh_algorithms.hpp"
#include "core/net/ssh_wire.hpp"
#include "core/net/tcp.hpp"

namespace trovela {

namespace {

using namespace ssh_wire;

constexpr unsigned char kKeyExchangeInit = 20;
constexpr std::size_t kCookieBytes = 16;
constexpr std::size_t kMaxVersionLines = 8 * 1024;
constexpr std::uint32_t kMaxPacket = 256 * 1024;

// Splits one name-list on commas: "a,b" gives {a, b}, an empty list gives no names, and a trailing
// comma adds no empty name; nullopt when take_string yields no string.
std::optional<std::vector<std::string>> take_name_list(std::string_view& bytes)
{
    auto list = take_string(bytes);
    if (!list) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (!list->empty()) {
        const std::size_t comma = std::min(list->find(','), list->size());
        names.emplace_back(list->substr(0, comma));
        list->remove_prefix(std::min(comma + 1, list->size()));
    }
    return names;
}

// Appends exactly size bytes to out, looping over short reads; returns false as soon as a receive
// returns zero or less.
bool receive_exactly(SocketHandle fd, std::string& out, std::size_t size)
{
    std::size_t have = out.size();
    out.resize(have + size);
    while (have < out.size()) {
        const std::ptrdiff_t got = receive_some(fd, out.data() + have, out.size() - have);
        if (got <= 0) {
            return false;
        }
        have += static_cast<std::size_t>(got);
    }
    return true;
}

// Skips the lines a server may send before its version line, and that line.
bool skip_version_lines(SocketHandle fd)
{
    std::string line;
    for (std::size_t read = 0; read < kMaxVersionLines; ++read) {
        char c = 0;
        // One byte at a time, so no byte of the packet after the version line is consumed here;
        // the bound counts bytes received, not lines.
        if (receive_some(fd, &c, 1) != 1) {
            return false;
        }
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line.starts_with("SSH-")) {
            return true;
        }
        line.clear();
    }
    return false;
}

}  // namespace

std::optional<SshServerOffer> parse_server_offer(std::string_view payload)
{
    if (payload.size() < 1 + kCookieBytes ||
        static_cast<unsigned char>(payload[0]) != kKeyExchangeInit) {
        return std::nullopt;
    }
    payload.remove_prefix(1 + kCookieBytes);
    std::vector<std::vector<std::string>> lists;
    for (int i = 0; i < 5; ++i) {  // key exchange, host key, both ciphers, the first MAC
        auto list = take_name_list(payload);
        if (!list) {
            return std::nullopt;
        }
        lists.push_back(std::move(*list));
    }
    // Index 3, the server-to-client cipher list, is parsed only to reach the client-to-server MAC
    // list at index 4.
    return SshServerOffer{lists[0], lists[1], lists[2], lists[4]};
}

std::optional<SshServerOffer> read_server_offer(SocketHandle fd)
{
    if (!send_all(fd, "SSH-2.0-trovela\r\n") || !skip_version_lines(fd)) {
        return std::nullopt;
    }
    std::string packet;
    if (!receive_exactly(fd, packet, 5)) {
        return std::nullopt;
    }
    std::string_view header = packet;
    const std::uint32_t length = take_u32(header).value_or(0);
    // take_u32 has consumed the four length bytes, so this is the fifth byte, the padding length.
    const auto padding = static_cast<unsigned char>(header[0]);
    // length covers the padding-length byte, the payload and the padding; one of those bytes is
    // already in packet, so length 1000 needs 999 more, making packet 1004 bytes.
    if (length < 1u + padding || length > kMaxPacket || !receive_exactly(fd, packet, length - 1)) {
        return std::nullopt;
    }
    // The payload follows the five header bytes, less the padding: with length 1000 and padding 10
    // it is 989 bytes from offset 5.
    return parse_server_offer(std::string_view(packet).substr(5, length - 1 - padding));
}

std::vector<std::string> algorithm_mismatches(const SshServerOffer& offer)
{
    std::vector<std::string> mismatches;
    for (const SshAlgorithmKind& kind : offered_ssh_algorithms()) {
        // Any kind other than key exchange, host key and client-to-server cipher is compared as
        // MAC.
        const std::vector<std::string>& theirs =
            kind.method == LIBSSH2_METHOD_KEX        ? offer.key_exchange
            : kind.method == LIBSSH2_METHOD_HOSTKEY  ? offer.host_key
            : kind.method == LIBSSH2_METHOD_CRYPT_CS ? offer.cipher
                                                     : offer.mac;
        const bool common = std::ranges::any_of(theirs, [&](const std::string& name) {
            return std::ranges::find(kind.offered, name) != kind.offered.end();
        });
        if (!common) {
            mismatches.push_back(fmt::format(
                "The server offers no {} this program accepts: the server offers {}; this "
                "program offers {}",
                kind.label, theirs.empty() ? "none" : joined_names(theirs),
                joined_names(kind.offered)));
        }
    }
    return mismatches;
}

}  // namespace trovela
