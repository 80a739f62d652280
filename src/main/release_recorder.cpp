// The journal kept during a release: written after each step, read by `--resume`.
#include "main/release_recorder.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <system_error>

#include "core/files/sha256.hpp"
#include "core/files/user_home.hpp"
#include "core/terminal/console.hpp"
#include "core/text/text.hpp"
#include "main/command_table.hpp"

namespace trovela {

namespace {

}  // namespace

// canonical resolves symlinks and relative parts, so one folder reached by different paths keys
// the same journals. A failure becomes an Error carrying the system's text.
std::string release_project_path()
{
    std::error_code error;
    const std::filesystem::path path =
        std::filesystem::canonical(std::filesystem::current_path(), error);
    if (error) {
        throw Error("Failed to find the project folder's real path",
                    system_error_text(error.value()));
    }
    return path.string();
}

namespace {

// Turns the request's negative no_* switches into positive step flags for the journal.
JournalRequest journal_request(const RunRequest& request)
{
    return JournalRequest{
        .build = !request.no_build,
        .upload = !request.no_upload,
        .notify = !request.no_notify,
        .sftp = request.sftp,
        .channel = request.channel,
        .changelog = request.changelog,
    };
}

bool is_delivered(const UploadResult& result)
{
    return result.success;
}

}  // namespace

// Journals live under the user's state folder in "trovela", keyed by the project's real path and
// the flavor.
std::filesystem::path release_journal_file(const std::string& flavor)
{
    return journal_path(user_state_directory() / "trovela", release_project_path(), flavor);
}

// If the path cannot be known, m_path stays empty, so save() never writes, and the warning is
// printed here once.
ReleaseRecorder::ReleaseRecorder(const Config& config, const RunRequest& request)
    : m_config(config), m_request(request)
{
    m_journal.program_version = kProgramVersion;
    m_journal.flavor = request.flavor;
    m_journal.request = journal_request(request);
    try {
        m_journal.project = release_project_path();
        m_path = release_journal_file(request.flavor);
    } catch (const Error& error) {
        console::err_line("{} The release journal cannot be kept: {}",
                          console::warning_sign(console::Stream::err),
                          fmt::join(error.chain(), ": "));
        m_warned = true;
    }
}

// m_begun is true from the start, so the resumed journal is saved at its first step.
ReleaseRecorder::ReleaseRecorder(const Config& config, const RunRequest& request,
                                 std::filesystem::path path, ReleaseJournal journal)
    : m_config(config),
      m_request(request),
      m_path(std::move(path)),
      m_journal(std::move(journal)),
      m_begun(true)
{
}

// m_begun is set before save(), which would otherwise write nothing.
void ReleaseRecorder::begin(const Version& version, bool bumped)
{
    m_journal.version = version_text(version);
    m_journal.bumped = bumped;
    m_begun = true;
    save();
}

void ReleaseRecorder::build_finished()
{
    m_journal.built = true;
    save();
}

// A file that cannot be described is still listed, with size 0 and an empty digest, so it stays in
// the artifact order.
void ReleaseRecorder::artifacts_found(const std::vector<std::string>& paths)
{
    std::vector<JournalArtifact> artifacts;
    for (const std::string& path : paths) {
        try {
            artifacts.push_back(describe_artifact(path));
        } catch (const Error&) {
            // The upload reports the file's trouble; it is simply not delivered.
            artifacts.push_back(JournalArtifact{.path = path, .size = 0, .sha256 = {}});
        }
    }
    // A result stands only for the bytes it delivered.
    std::erase_if(m_journal.uploads, [&](const UploadResult& result) {
        const auto now = std::find_if(artifacts.begin(), artifacts.end(),
                                      [&](const auto& a) { return a.path == result.local_path; });
        const auto before =
            std::find_if(m_journal.artifacts.begin(), m_journal.artifacts.end(),
                         [&](const auto& a) { return a.path == result.local_path; });
        // A result is kept only if its file appears in both the new and the old lists with an
        // equal description. For example, an earlier result for a file of 100 bytes that now has
        // 120 is dropped, and so is one for a file no longer found.
        return now == artifacts.end() || before == m_journal.artifacts.end() || *now != *before;
    });
    // The list is replaced only after erase_if, whose predicate reads the old one.
    m_journal.artifacts = std::move(artifacts);
    save();
}

void ReleaseRecorder::file_uploaded(const UploadResult& result)
{
    // Any older result of the same file is removed, so each file has at most one result, and the
    // list is then reordered.
    std::erase_if(m_journal.uploads,
                  [&](const UploadResult& old) { return old.local_path == result.local_path; });
    m_journal.uploads.push_back(result);
    m_journal.uploads = results_in_artifact_order();
    save();
}

std::vector<UploadResult> ReleaseRecorder::results() const
{
    return results_in_artifact_order();
}

// Results follow the artifact list. Results for paths that no artifact has come after, in recorded
// order; for example, artifacts [a, b] and results [x, b, a] give [a, b, x].
std::vector<UploadResult> ReleaseRecorder::results_in_artifact_order() const
{
    std::vector<UploadResult> ordered;
    for (const JournalArtifact& artifact : m_journal.artifacts) {
        for (const UploadResult& result : m_journal.uploads) {
            if (result.local_path == artifact.path) {
                ordered.push_back(result);
            }
        }
    }
    for (const UploadResult& result : m_journal.uploads) {
        if (std::none_of(m_journal.artifacts.begin(), m_journal.artifacts.end(),
                         [&](const auto& a) { return a.path == result.local_path; })) {
            ordered.push_back(result);
        }
    }
    return ordered;
}

PostRecord ReleaseRecorder::notification_posts(const std::string& content)
{
    // Same content keeps the recorded posts, so they are skipped; different content starts an
    // empty list.
    if (m_journal.notification.content != content) {
        m_journal.notification = JournalNotification{.content = content, .posts = {}};
    }
    // A post is keyed by the SHA-256 of the webhook URL and the message index, so the journal
    // stores no URL.
    const auto post_of = [](const std::string& url, std::size_t index) {
        return JournalPost{.webhook = sha256_hex(url), .message = index};
    };
    return PostRecord{
        .posted_before =
            [this, post_of](const std::string& url, std::size_t index) {
                const std::vector<JournalPost>& posts = m_journal.notification.posts;
                return std::find(posts.begin(), posts.end(), post_of(url, index)) != posts.end();
            },
        .posted =
            [this, post_of](const std::string& url, std::size_t index) {
                m_journal.notification.posts.push_back(post_of(url, index));
                // Saved after each post, so a run that stops between messages remembers what
                // already arrived.
                save();
            },
    };
}

void ReleaseRecorder::notified(const std::vector<UploadResult>& announced)
{
    m_journal.notified = true;
    // True when each artifact has a delivered result among `announced`; with no artifacts, all_of
    // gives true.
    const bool every_artifact_delivered =
        std::all_of(m_journal.artifacts.begin(), m_journal.artifacts.end(), [&](const auto& a) {
            return std::any_of(announced.begin(), announced.end(), [&](const UploadResult& r) {
                return r.local_path == a.path && is_delivered(r);
            });
        });
    // Once complete, it stays complete, even if a later announcement lists fewer deliveries.
    m_journal.notified_complete = m_journal.notified_complete || every_artifact_delivered;
    save();
}

void ReleaseRecorder::completed()
{
    m_journal.completed = true;
    save();
}

std::string ReleaseRecorder::progress_text() const
{
    const ReleaseJournal& j = m_journal;
    std::vector<std::string> parts;
    parts.push_back(j.bumped ? fmt::format("bumped to {}", j.version)
                             : fmt::format("version {} (not bumped)", j.version));
    parts.push_back(!j.request.build ? "build skipped" : j.built ? "built" : "not built");
    if (!j.request.upload) {
        parts.emplace_back("upload skipped");
    } else if (j.artifacts.empty() && j.uploads.empty()) {
        parts.emplace_back("nothing uploaded");
    } else {
        // Counts delivered results against the larger of the artifact and result counts, for
        // example "2 of 3 uploaded".
        const auto delivered = std::count_if(j.uploads.begin(), j.uploads.end(), is_delivered);
        parts.push_back(fmt::format("{} of {} uploaded", delivered,
                                    std::max(j.artifacts.size(), j.uploads.size())));
    }
    // The notification state is reported only when notifying was asked for and Discord has at
    // least one webhook.
    if (j.request.notify && m_config.discord && !m_config.discord->webhooks.empty()) {
        parts.emplace_back(j.notified_complete             ? "notified"
                           : j.notified                    ? "notified (without every file)"
                           : !j.notification.posts.empty() ? "notified in part"
                                                           : "not notified");
    }
    std::string text;
    for (const std::string& part : parts) {
        text += text.empty() ? part : ", " + part;
    }
    return text;
}

std::string ReleaseRecorder::closing_note() const
{
    // The menu has no command line of its own; the flavor shortcut finishes its releases.
    const std::string command =
        m_request.resume_command.empty()
            ? fmt::format("trovela {} --resume", shell_word(m_request.flavor))
            : m_request.resume_command;
    return fmt::format("ℹ Release not finished: {}. Finish it with: {}", progress_text(), command);
}

void ReleaseRecorder::save()
{
    // Nothing is written before begin() or without a path. A failed write warns only on the first
    // failure and never throws.
    if (!m_path || !m_begun) {
        return;
    }
    try {
        write_journal(*m_path, m_journal);
    } catch (const Error& error) {
        if (!m_warned) {
            console::err_line("{} {}", console::warning_sign(console::Stream::err),
                              fmt::join(error.chain(), ": "));
            m_warned = true;
        }
    }
}

}  // namespace trovela
