// Copying artifacts to an SFTP server over one SSH connection.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "upload/transfer_progress.hpp"
#include "upload/upload_mapping.hpp"
#include "upload/upload_result.hpp"

namespace trovela {

struct SftpSettings {
    std::string host;
    std::uint16_t port = 22;
    std::string username;
    std::string remote_dir;
    std::optional<std::string> password;
    // A path; "~/" at its start means the home folder.
    std::optional<std::string> private_key;
    std::optional<std::string> download_base_url;
    bool verbose = false;
};

// How long to wait and how much to keep in flight. The defaults are the program's; tests
// and benchmarks choose others.
struct SftpLimits {
    std::chrono::milliseconds connect_timeout{30000};  // per address
    std::chrono::milliseconds io_timeout{60000};       // a stalled connection fails after this
    // Bytes handed to libssh2 per write. libssh2 sends everything it is handed before it
    // waits for the first acknowledgement, so this is how much is in flight. 1 MiB was the
    // fastest on loopback; more than that made libssh2 stall for 50-200 ms at a time
    // against OpenSSH's 2 MiB channel window, and 64 KiB was five to twenty times slower
    // with 20 ms of round trip. bench/sftp_upload.sh measures.
    std::size_t write_window = 1024 * 1024;
};

// Connects, checks the server's host key, logs in by exactly one method (key file, else
// password, else the SSH agent's first identity), and sends each mapping in order into
// `settings.remote_dir` (which must exist). Each file is written under a temporary name and
// renamed onto its final name only when complete, so a failed file leaves nothing at its
// final name. Returns one result per mapping; a file that fails only marks its result.
// Throws Error when the connection, host key check, login or SFTP start fails; no file has
// been sent then.
std::vector<UploadResult> upload_via_sftp(const SftpSettings& settings,
                                          const std::vector<UploadMapping>& mappings,
                                          const ProgressFactory& progress = terminal_progress(),
                                          const SftpLimits& limits = {});

}  // namespace trovela
