// Keeping the journal of a release while it runs, and the closing note of a release that
// failed half-way.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "core/error.hpp"
#include "delivery/release_journal.hpp"
#include "discord/notification.hpp"
#include "main/run_pipeline.hpp"
#include "version/version.hpp"

namespace trovela {

// The real path of the project folder (the current folder), which keys its journals.
std::string release_project_path();

// The journal file of `flavor` for the project in the current folder. Throws Error when the
// state folder or the folder's real path cannot be known.
std::filesystem::path release_journal_file(const std::string& flavor);

// A release that failed after it changed something: the error, and a note that says what was
// done and how to finish it, which the entry prints after the error.
class UnfinishedRelease : public Error {
public:
    UnfinishedRelease(const Error& error, std::string note) : Error(error), m_note(std::move(note))
    {
    }
    [[nodiscard]] const std::string& note() const { return m_note; }

private:
    std::string m_note;
};

// Writes the journal of one release after each step. A journal that cannot be written costs
// a warning on standard error (once), never the release.
class ReleaseRecorder {
public:
    // A new release of `request.flavor`; nothing is written before `begin`.
    ReleaseRecorder(const Config& config, const RunRequest& request);
    // The release `journal`, read from `path`, being finished.
    ReleaseRecorder(const Config& config, const RunRequest& request, std::filesystem::path path,
                    ReleaseJournal journal);

    // The version is settled (bumped or not): from here on the journal is kept.
    void begin(const Version& version, bool bumped);
    void build_finished();
    // The artifacts about to be uploaded, with their sizes and digests; a result recorded
    // earlier for a file whose bytes changed is dropped.
    void artifacts_found(const std::vector<std::string>& paths);
    // Records one file's result as soon as that file is done (replacing an older result of
    // the same file): a release ended by a signal or an error half-way through the upload
    // then still knows which files arrived.
    void file_uploaded(const UploadResult& result);
    // Where the announcement whose digest is `content` (`notification_digest`) arrived
    // before, and a record of each post as soon as it arrived. An announcement is never
    // posted twice to one webhook, while one that says anything else is owed to every
    // webhook in full: the posts of an earlier announcement with the same content (one that
    // failed half-way, with the same upload results) are skipped, those of one with other
    // content (the results changed since, because this run uploaded more) are forgotten.
    [[nodiscard]] PostRecord notification_posts(const std::string& content);
    // The announcement listing `announced` went out to every webhook.
    void notified(const std::vector<UploadResult>& announced);
    void completed();

    [[nodiscard]] const ReleaseJournal& journal() const { return m_journal; }
    // Every recorded result, in artifact order.
    [[nodiscard]] std::vector<UploadResult> results() const;

    // Runs `steps`; an Error escaping after `begin` becomes an UnfinishedRelease whose note
    // says what was done and names `request.resume_command`.
    template <typename Steps>
    void run_steps(Steps&& steps)
    {
        try {
            steps();
        } catch (const Error& error) {
            if (!m_begun) {
                throw;
            }
            throw UnfinishedRelease(error, closing_note());
        }
    }

    // "bumped to 1.4.2+18, built, 2 of 3 uploaded, not notified".
    [[nodiscard]] std::string progress_text() const;

private:
    void save();
    [[nodiscard]] std::string closing_note() const;
    [[nodiscard]] std::vector<UploadResult> results_in_artifact_order() const;

    const Config& m_config;
    const RunRequest& m_request;
    std::optional<std::filesystem::path> m_path;
    ReleaseJournal m_journal;
    bool m_begun = false;
    bool m_warned = false;
};

}  // namespace trovela
