// The release journal: what one release of a flavor has done so far (bump, build, each
// upload, the notification), kept outside the project so that a failed release can be
// finished later without a second bump, rebuild or upload.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "delivery/upload_result.hpp"

namespace trovela {

// Raised whenever the journal's layout changes; a journal of another format is not read.
inline constexpr std::uint64_t kJournalFormat = 1;

// One artifact as the build left it.
struct JournalArtifact {
    std::string path;  // as discovered, relative to the project folder
    std::uint64_t size = 0;
    std::string sha256;  // lower-case hex

    friend bool operator==(const JournalArtifact&, const JournalArtifact&) = default;
};

// The steps the release was asked to take, so that a resume finishes the same release.
struct JournalRequest {
    bool build = true;
    bool upload = true;
    bool notify = true;
    bool sftp = false;
    std::optional<std::string> channel;
    std::optional<std::string> changelog;
};

// One message of the announcement that reached one webhook.
struct JournalPost {
    std::string webhook;        // the SHA-256 of its URL, which holds the webhook's secret
    std::uint64_t message = 0;  // the message's place in the announcement, from 0

    friend bool operator==(const JournalPost&, const JournalPost&) = default;
};

// The announcement being posted: what it says and where it arrived so far.
struct JournalNotification {
    std::string content;  // the SHA-256 of its bodies as stamped at one fixed time; "" for none
    std::vector<JournalPost> posts;
};

struct ReleaseJournal {
    std::string program_version;  // of the trovela that wrote it
    std::string project;          // the project folder's real path
    std::string flavor;
    std::string version;  // the released version's full text, X.Y.Z+B
    bool bumped = false;  // this release raised the version (else it released the one found)
    bool committed = false;
    JournalRequest request;
    bool built = false;  // the build commands all finished
    std::vector<JournalArtifact> artifacts;
    std::vector<UploadResult> uploads;  // the latest result per artifact, in artifact order
    JournalNotification notification;   // the latest announcement begun
    bool notified = false;              // a message went out to every webhook
    bool notified_complete = false;     // ... listing every artifact as delivered
    bool completed = false;             // the release finished
};

// The journal's JSON text (indented, a "format" member first).
std::string journal_json(const ReleaseJournal& journal);

// Reads a journal back. Throws Error naming what is wrong ("unsupported journal format 2",
// "missing member 'flavor'", the JSON reader's message).
ReleaseJournal parse_journal(std::string_view text);

// Where the journal of `flavor` in the project folder `project` (its real path) lives under
// `folder`: a file named by a digest of both, so that any path and flavor name make a safe
// file name.
std::filesystem::path journal_path(const std::filesystem::path& folder, std::string_view project,
                                   std::string_view flavor);

// The journal at `path`, or nothing when there is no file. Throws Error "The release
// journal {path} cannot be read" over the reason (unreadable, corrupt, another format).
std::optional<ReleaseJournal> read_journal(const std::filesystem::path& path);

// Writes `journal` to `path` atomically (readable by the user alone), creating its folder.
// Throws Error "Failed to write the release journal {path}" over the system's text.
void write_journal(const std::filesystem::path& path, const ReleaseJournal& journal);

// The size and SHA-256 of the file at `path`. Throws Error with the system's text.
JournalArtifact describe_artifact(const std::string& path);

}  // namespace trovela
