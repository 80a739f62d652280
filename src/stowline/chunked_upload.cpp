// The chunked upload protocol of the release server.
#include "stowline/chunked_upload.hpp"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "core/files/fd.hpp"
#include "core/files/file.hpp"
#include "core/json/json_text.hpp"
#include "core/terminal/console.hpp"
#include "core/text/terminal_safe.hpp"
#include "core/text/text.hpp"
#include "delivery/verbosity.hpp"
#include "stowline/artifact_labels.hpp"
#include "stowline/chunk_digest.hpp"
#include "stowline/chunk_reader.hpp"
#include "stowline/stowline_records.hpp"

namespace trovela {

namespace {

using nlohmann::json;

constexpr int kTooManyRequests = 429;

// Both request bodies carry the file's description; `json` keeps members in ascending key
// order, which is the order they are sent in.
json described_body(const ArtifactUpload& artifact, const Version& version)
{
    json body = json::object();
    body["version"] = semver_text(version);
    body["platform"] = artifact.platform;
    body["architecture"] = artifact.architecture;
    if (version.build) {
        body["build_number"] = *version.build;
    }
    return body;
}

// When the file at `path` was last written to; nothing when that cannot be told.
std::optional<std::filesystem::file_time_type> modified_time(const std::string& path)
{
    std::error_code error;
    const std::filesystem::file_time_type time =
        std::filesystem::last_write_time(path_from_utf8(path), error);
    return error ? std::nullopt : std::optional(time);
}

struct OpenedFile {
    Fd fd;
    std::uint64_t size = 0;
    std::optional<std::filesystem::file_time_type> modified;  // before the first byte was read
};

OpenedFile open_artifact(const std::string& local_path)
{
    OpenedFile file;
    file.modified = modified_time(local_path);
    file.fd = open_without_blocking(path_from_utf8(local_path));
    if (!file.fd) {
        throw Error(fmt::format("Failed to open file: {}", local_path), system_error_text(errno));
    }
    if (auto problem = check_regular_file(file.fd.get())) {
        throw Error(fmt::format("Failed to open file: {}", local_path), std::move(*problem));
    }
    const std::optional<std::uint64_t> size = regular_file_size(file.fd.get());
    if (!size) {
        throw Error(system_error_text(errno));
    }
    file.size = *size;
    return file;
}

// What each step's failures are called.
struct StepMessages {
    const char* not_sent;    // the request did not get through
    const char* refused;     // prefix of a refusal's description
    const char* unreadable;  // the answer does not fit its record
};

// POSTs `body` to `path` as JSON (logged when verbose) and reads the answer with `parse`.
template <typename Parse>
auto post_step(StowlineClient& client, std::string_view path, const json& body,
               const StepMessages& messages, Parse parse)
{
    const std::string url = client.endpoint_url(path);
    if (client.verbose()) {
        console::err_line("[verbose] POST {} with body: {}", client.shown_url(url),
                          terminal_safe_text(pretty_json(body)));
    }
    const http::Response response = client.post_json(url, compact_json(body), messages.not_sent);
    if (!response.is_success()) {
        throw Error(client.describe_failure(messages.refused, response));
    }
    return with_context(messages.unreadable, [&] { return parse(response.text); });
}

InitResponse send_init(StowlineClient& client, const ArtifactUpload& artifact,
                       const Version& version, std::uint64_t file_size)
{
    json body = described_body(artifact, version);
    body["bundle_id"] = client.bundle_id();
    body["filename"] = artifact.remote_name;
    body["file_size"] = file_size;
    body["chunk_size"] = client.config().chunk_size;

    return post_step(
        client, kInitPath, body,
        {"Failed to send init request", "Init failed", "Failed to parse init response"},
        parse_init_response);
}

// Sends one piece of `size` bytes that `reader` supplies, waiting out the server's rate limit.
void send_chunk(StowlineClient& client, const std::string& session_id, std::uint32_t index,
                std::size_t size, ChunkReader& reader, const ChunkedUploadOptions& options)
{
    const std::string url = client.endpoint_url(kChunkPath);
    for (unsigned attempt = 1;; ++attempt) {
        http::MultipartForm form;
        form.add_text("session_id", session_id);
        form.add_text("chunk_index", std::to_string(index));
        form.add_file_source("chunk", "chunk", "application/octet-stream", size,
                             [&reader](char* destination, std::uint64_t offset, std::size_t count) {
                                 return reader.copy(destination, offset, count);
                             });
        const http::Response response = client.post_form(
            url, std::move(form), "Failed to send chunk", StowlineClient::ResponseLog::chunk);
        if (response.status == kTooManyRequests) {
            if (attempt >= kMaxChunkAttempts) {
                throw Error(fmt::format("Chunk upload failed: Rate limited after {} retries",
                                        kMaxChunkAttempts));
            }
            console::err_line("⏳ Rate limited, waiting {}s before retry ({}/{})",
                              kRateLimitWait.count(), attempt, kMaxChunkAttempts);
            options.sleep(kRateLimitWait);
            continue;
        }
        if (!response.is_success()) {
            throw Error(client.describe_failure("Chunk upload failed", response));
        }
        with_context("Failed to parse chunk response",
                     [&] { return parse_chunk_response(response.text); });
        return;
    }
}

// Sends the file's `file.size` bytes (the size announced at init) in pieces of the server's
// chunk size, each read from the file straight into the sender's buffer.
void send_chunks(StowlineClient& client, OpenedFile& file, const InitResponse& session,
                 const ChunkedUploadOptions& options)
{
    std::unique_ptr<TransferProgress> progress = make_progress(options.progress, file.size);
    ChunkReader reader(file.fd.get());
    try {
        std::uint64_t sent = 0;
        std::uint32_t index = 0;
        while (session.chunk_size > 0 && sent < file.size) {
            const auto size = static_cast<std::size_t>(
                std::min<std::uint64_t>(session.chunk_size, file.size - sent));
            verbose_line(client.verbose(), "Uploading chunk {} ({} bytes)", index, size);
            reader.start(sent, size);
            try {
                send_chunk(client, session.session_id, index, size, reader, options);
            } catch (const Error&) {
                reader.throw_read_error();  // when that is what stopped the chunk
                throw;
            }
            sent += size;
            progress->set_position(sent);
            if (index == std::numeric_limits<std::uint32_t>::max() && sent < file.size) {
                throw Error(
                    fmt::format("Too many chunks: the file needs more than {} chunks of {} bytes",
                                std::numeric_limits<std::uint32_t>::max(), session.chunk_size));
            }
            ++index;
        }
    } catch (...) {
        progress->finish(false);  // the bar stays as far as it got
        throw;
    }
    progress->finish(true);
}

CompleteResponse send_complete(StowlineClient& client, const ArtifactUpload& artifact,
                               const Version& version, const std::string& session_id,
                               const std::optional<std::string>& channel,
                               const std::optional<std::string>& changelog)
{
    json body = described_body(artifact, version);
    body["session_id"] = session_id;
    body["channel"] = channel.value_or(client.config().channel);
    body["changelog"] = changelog.value_or("");
    body["is_draft"] = client.config().create_as_draft;

    return post_step(
        client, kCompletePath, body,
        {"Failed to send complete request", "Complete failed", "Failed to parse complete response"},
        parse_complete_response);
}

}  // namespace

void ChunkedUploadOptions::default_sleep(std::chrono::seconds duration)
{
    std::this_thread::sleep_for(duration);
}

UploadedFile upload_artifact(StowlineClient& client, const ArtifactUpload& artifact,
                             const Version& version, const std::optional<std::string>& channel,
                             const std::optional<std::string>& changelog,
                             const ChunkedUploadOptions& options)
{
    OpenedFile file = open_artifact(artifact.local_path);
    verbose_line(client.verbose(), "Uploading {} ({} bytes)",
                 terminal_safe_line(artifact.remote_name), file.size);
    // Hashed from now on beside the requests; waited for only when the server names its
    // checksum.
    ChunkDigest digest(file.fd.get(), file.size);
    const InitResponse session = send_init(client, artifact, version, file.size);
    if (client.verbose()) {
        console::err_line("[verbose] Session created: {}", terminal_safe_line(session.session_id));
        console::err_line("[verbose] Total chunks: {}", session.total_chunks);
    }
    if (session.chunk_size == 0 && file.size > 0) {
        // No chunk could carry a byte: completing would attach an empty or missing file.
        throw Error(fmt::format(
            "Init failed: the server asked for chunks of 0 bytes for a file of {} bytes",
            file.size));
    }
    send_chunks(client, file, session, options);
    // Bytes written meanwhile may have reached the server beside older ones, in a file that
    // never existed: nothing is attached then, whatever the checksums would say.
    if (file.modified && modified_time(artifact.local_path) != file.modified) {
        throw Error("Checksum mismatch: the file changed while it was being uploaded");
    }
    const CompleteResponse complete =
        send_complete(client, artifact, version, session.session_id, channel, changelog);

    const std::optional<std::string>& stored_sha256 = complete.file.checksum.sha256;
    if (!stored_sha256) {
        return UploadedFile{complete.file.download_url, complete.version.id, complete.file.uuid};
    }
    const std::string sent_sha256 = digest.wait();
    if (!equals_ignoring_case(*stored_sha256, sent_sha256)) {
        throw Error(client.hide_secrets(fmt::format(
            "Checksum mismatch: the server stored SHA-256 {} but the bytes sent have {}",
            *stored_sha256, sent_sha256)));
    }
    return UploadedFile{complete.file.download_url, complete.version.id, complete.file.uuid};
}

std::vector<ServerUploadResult> upload_artifacts_to_server(
    StowlineClient& client, const std::vector<UploadMapping>& mappings, const Version& version,
    const std::optional<std::string>& channel, const std::optional<std::string>& changelog,
    const ChunkedUploadOptions& options)
{
    std::vector<ServerUploadResult> results;
    results.reserve(mappings.size());
    for (const UploadMapping& mapping : mappings) {
        const ArtifactUpload artifact{mapping.local_path, mapping.remote_name,
                                      server_platform(mapping.local_path, client.config().platform),
                                      server_architecture(mapping.local_path)};
        ServerUploadResult& result = results.emplace_back();
        result.local_path = mapping.local_path;
        result.remote_filename = mapping.remote_name;
        result.architecture = artifact.architecture;
        try {
            UploadedFile uploaded =
                upload_artifact(client, artifact, version, channel, changelog, options);
            result.download_url = std::move(uploaded.download_url);
            result.version_id = uploaded.version_id;
            result.file_uuid = std::move(uploaded.file_uuid);
            result.success = true;
        } catch (const Error& error) {
            result.error = result_error_text(error);
        } catch (const std::exception& error) {
            // Running out of memory, say: still only this artifact's failure.
            result.error = error.what();
        }
        if (options.file_done) {
            options.file_done(result);
        }
    }
    return results;
}

}  // namespace trovela
