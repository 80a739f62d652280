// What an SSH server offers: the algorithm lists of the first key exchange message it sends.
// Read on a connection of its own only to explain a failed handshake, since libssh2 does not
// tell which side's offer fell short.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/net/tcp.hpp"

namespace trovela {

struct SshServerOffer {
    std::vector<std::string> key_exchange;
    std::vector<std::string> host_key;
    std::vector<std::string> cipher;  // client to server
    std::vector<std::string> mac;     // client to server
};

// The offer in a key exchange message's payload (message number 20 first); none when the
// payload is not one.
std::optional<SshServerOffer> parse_server_offer(std::string_view payload);

// Sends our version line on the connected socket `fd` (its timeouts apply) and reads the
// server's version line and key exchange message; none when that fails.
std::optional<SshServerOffer> read_server_offer(SocketHandle fd);

// For each kind of algorithm where the server offers nothing this program offers, a
// sentence naming both offers; empty when every kind has one in common.
std::vector<std::string> algorithm_mismatches(const SshServerOffer& offer);

}  // namespace trovela
