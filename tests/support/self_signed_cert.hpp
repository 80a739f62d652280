// A throw-away self-signed certificate for loopback TLS servers in the tests.
#pragma once

#include <filesystem>

namespace trovela::testing {

struct CertificateFiles {
    std::filesystem::path certificate;  // PEM
    std::filesystem::path private_key;  // PEM, unencrypted
};

// Creates a self-signed certificate for 127.0.0.1 (P-256 key, valid for a day) in `folder`.
CertificateFiles write_self_signed_certificate(const std::filesystem::path& folder);

}  // namespace trovela::testing
