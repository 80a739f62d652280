// Copying artifacts to an SFTP server over one SSH connection.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "delivery/transfer_progress.hpp"
#include "delivery/upload_mapping.hpp"
#include "delivery/upload_result.hpp"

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
    // Bytes kept in flight per file. Unset, it follows the round trip measured on the file's
    // first requests (sftp_write_window.hpp).
    std::optional<std::size_t> write_window;
    // Files of at least this many bytes go over two connections, half each; unset, every
    // file goes over one.
    std::optional<std::uint64_t> split_from = kSplitFrom;
    static constexpr std::uint64_t kSplitFrom = 2 * 1024 * 1024;
};

// Connects, checks the server's host key, logs in by exactly one method (key file, else
// password, else the SSH agent's first identity), and sends each mapping in order into
// `settings.remote_dir` (which must exist). Each file is written under a temporary name and
// renamed onto its final name only when complete, so a failed file leaves nothing at its
// final name. Returns one result per mapping; a file that fails only marks its result,
// whose error reads "Failed to upload LOCAL to REMOTE_PATH: " and the reason. Large files go
// over a second connection too (`SftpLimits::split_from`); without it they go over one.
// `file_done`, when given, hears each result as soon as its file is done.
// Throws Error
// when two different local files would get the same remote name
// (`check_distinct_remote_names`), or when the connection, host key check, login or SFTP
// start fails; no file has been sent then.
std::vector<UploadResult> upload_via_sftp(const SftpSettings& settings,
                                          const std::vector<UploadMapping>& mappings,
                                          const ProgressFactory& progress = terminal_progress(),
                                          const SftpLimits& limits = {},
                                          const UploadResultCallback& file_done = {});

}  // namespace trovela
