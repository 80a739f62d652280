// Reproducible file contents of every byte value.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace trovela::testing {

// `size` pseudo-random bytes; the same `seed` gives the same bytes.
inline std::string random_bytes(std::size_t size, unsigned seed = 42)
{
    std::mt19937 engine(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(engine() & 0xFF);
    }
    return bytes;
}

}  // namespace trovela::testing
