// The integers and strings of SSH and SFTP messages: big-endian 32-bit numbers, and strings
// as their length followed by their bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trovela::ssh_wire {

inline void put_u32(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xff);
    }
}

inline void put_string(std::string& out, std::string_view text)
{
    put_u32(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

// Reads a number from the front of `bytes` and drops it; none when too few bytes remain.
inline std::optional<std::uint32_t> take_u32(std::string_view& bytes)
{
    if (bytes.size() < 4) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    bytes.remove_prefix(4);
    return value;
}

// Reads a string from the front of `bytes` and drops it; none when it is cut short.
inline std::optional<std::string_view> take_string(std::string_view& bytes)
{
    const auto length = take_u32(bytes);
    if (!length || *length > bytes.size()) {
        return std::nullopt;
    }
    const std::string_view text = bytes.substr(0, *length);
    bytes.remove_prefix(*length);
    return text;
}

}  // namespace trovela::ssh_wire
