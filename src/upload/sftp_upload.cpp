// upload_via_sftp: one connection, then each mapping in order.
#include "upload/sftp_upload.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "core/files/file.hpp"
#include "upload/remote_name_collisions.hpp"
#include "upload/sftp_connection.hpp"
#include "upload/sftp_leftovers.hpp"
#include "upload/sftp_paths.hpp"
#include "upload/sftp_transfer.hpp"

namespace trovela {

namespace {

// A file whose size cannot be read counts as not large. Without split_from, no file is large.
bool is_large(const std::string& local_path, const SftpLimits& limits)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path_from_utf8(local_path), error);
    return !error && limits.split_from && size >= *limits.split_from;
}

}  // namespace

std::vector<UploadResult> upload_via_sftp(const SftpSettings& settings,
                                          const std::vector<UploadMapping>& mappings,
                                          const ProgressFactory& progress, const SftpLimits& limits,
                                          const UploadResultCallback& file_done)
{
    // Checked before connecting: a collision found half-way would leave some files sent.
    check_distinct_remote_names(mappings);
    // The connection is opened only after the name check has passed.
    SftpConnection connection = open_sftp_connection(settings, limits);
    std::vector<std::string> remote_paths;
    for (const UploadMapping& mapping : mappings) {
        remote_paths.push_back(sftp_remote_path(settings.remote_dir, mapping.remote_name));
    }
    // Leftover temporary files beside these remote paths are cleared before any new file is sent.
    remove_leftover_temporaries(connection, remote_paths, settings.verbose,
                                std::chrono::system_clock::now());
    std::optional<SecondSftpConnection> second;
    // The second connection is started only when at least one file reaches split_from, so uploads
    // of small files open a single connection.
    if (std::ranges::any_of(mappings, [&](const UploadMapping& mapping) {
            return is_large(mapping.local_path, limits);
        })) {
        second.emplace(settings, limits);
    }
    std::vector<UploadResult> results;
    results.reserve(mappings.size());
    for (const UploadMapping& mapping : mappings) {
        // Files are sent one at a time in mapping order. A file's failure is recorded in its
        // result, so the loop goes on to the next mapping.
        results.push_back(send_file(connection, mapping, settings, progress, limits,
                                    second ? &*second : nullptr));
        // Each result is reported as soon as its file is done, not after the whole batch.
        if (file_done) {
            file_done(results.back());
        }
    }
    return results;
}

}  // namespace trovela
