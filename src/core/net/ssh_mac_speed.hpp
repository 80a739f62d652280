// Which of the SHA-2 MACs this machine computes faster, through the crypto library that
// libssh2 uses here: the MAC is most of the work of an upload, and which SHA-2 wins depends
// on the CPU (SHA-512 where it has no SHA instructions, SHA-256 where it has).
#pragma once

namespace trovela {

// Whether hashing with SHA-512 takes less time than with SHA-256 (best of three timings of
// 64 KiB each).
bool sha512_is_faster_than_sha256();

}  // namespace trovela
