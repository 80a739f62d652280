/*
 * Encodes bytes as padded base64 and decodes it back, one group at a time: three bytes packed into
 * a 24-bit integer give four six-bit digits, and four digits give up to three bytes. Decoding
 * looks each character up in a 256-entry table built at compile time from the alphabet, in which
 * every byte outside the alphabet holds -1.
 */
#include "core/text/base64.hpp"

#include <array>
#include <cstdint>

namespace trovela {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr int kNotInAlphabet = -1;

constexpr std::array<int, 256> decoding_table()
{
    std::array<int, 256> table{};
    table.fill(kNotInAlphabet);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
    }
    return table;
}

constexpr std::array<int, 256> kDecoding = decoding_table();

}  // namespace

std::string encode_base64(std::string_view bytes)
{
    std::string text;
    // Four characters for each started group of three bytes: 5 bytes give (5 + 2) / 3 * 4 = 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            group <<= 8;
            if (i < count) {
                group |= static_cast<unsigned char>(bytes[at + i]);
            }
        }
        for (std::size_t i = 0; i < 4; ++i) {
            // With `count` data bytes, the first count + 1 digits carry bits and the rest are "=".
            // For example, the single byte 0x4D gives group 0x4D0000, whose digits at shifts 18
            // and 12 are "T" and "Q", so the result is "TQ==".
            text += i <= count ? kAlphabet[(group >> (18 - 6 * i)) & 0x3F] : '=';
        }
    }
    return text;
}

std::optional<std::string> decode_base64(std::string_view text)
{
    if (text.empty() || text.size() % 4 != 0) {
        return std::nullopt;
    }
    // Padding is counted only at the very end. An "=" anywhere else is not in the table, so its
    // lookup fails and decoding returns nothing.
    const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t at = 0; at < text.size(); at += 4) {
        const bool last = at + 4 == text.size();
        // For "TQ==", digits is 2, and the loop below emits digits - 1 = 1 byte, 0x4D.
        const std::size_t digits = last ? 4 - padding : 4;
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            int value = 0;
            if (i < digits) {
                value = kDecoding[static_cast<unsigned char>(text[at + i])];
                if (value == kNotInAlphabet) {
                    return std::nullopt;
                }
            }
            // Missing digits shift in as zeros, so the bytes keep the positions they have in a
            // full group.
            group = (group << 6) | static_cast<std::uint32_t>(value);
        }
        for (std::size_t i = 0; i + 1 < digits; ++i) {
            bytes += static_cast<char>((group >> (16 - 8 * i)) & 0xFF);
        }
    }
    return bytes;
}

}  // namespace trovela
