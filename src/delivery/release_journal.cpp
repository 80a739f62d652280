// The release journal's JSON form, its place in the state folder, and the artifact digests.
#include "delivery/release_journal.hpp"

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "core/files/file.hpp"
#include "core/files/sha256.hpp"
#include "core/json/json_text.hpp"
#include "core/json/strict_json.hpp"

namespace trovela {

namespace {

using Json = nlohmann::ordered_json;

// A journal holds a few paths and results; anything near this size is not one.
constexpr std::size_t kJournalSizeLimit = std::size_t{4} << 20;
// The owner alone may read and write the file.
constexpr unsigned kJournalFileMode = 0600;

// An absent value is written as JSON null instead of leaving the member out.
Json optional_text(const std::optional<std::string>& text)
{
    return text ? Json(*text) : Json(nullptr);
}

Json request_json(const JournalRequest& request)
{
    Json object;
    object["build"] = request.build;
    object["upload"] = request.upload;
    object["notify"] = request.notify;
    object["sftp"] = request.sftp;
    object["channel"] = optional_text(request.channel);
    object["changelog"] = optional_text(request.changelog);
    return object;
}

JournalRequest read_request(const JsonRecord& record)
{
    // This is the inverse of request_json, reading the same six members by name.
    return JournalRequest{
        .build = record.required_bool("build"),
        .upload = record.required_bool("upload"),
        .notify = record.required_bool("notify"),
        .sftp = record.required_bool("sftp"),
        .channel = record.optional_string("channel"),
        .changelog = record.optional_string("changelog"),
    };
}

std::vector<JournalArtifact> read_artifacts(const JsonRecord& record)
{
    const nlohmann::json& array = record.required_array("artifacts");
    std::vector<JournalArtifact> artifacts;
    for (size_t i = 0; i < array.size(); ++i) {
        // Each element gets its own record carrying a path built from "artifacts" and its index,
        // so an error names the element that failed.
        const JsonRecord artifact(array[i], json_element_path(record.member_path("artifacts"), i));
        artifacts.push_back(JournalArtifact{
            .path = artifact.required_string("path"),
            .size = artifact.required_unsigned("size"),
            .sha256 = artifact.required_string("sha256"),
        });
    }
    return artifacts;
}

Json notification_json(const JournalNotification& notification)
{
    // Posts are kept in the order they were recorded.
    Json posts = Json::array();
    for (const JournalPost& post : notification.posts) {
        posts.push_back(Json{{"webhook", post.webhook}, {"message", post.message}});
    }
    return Json{{"content", notification.content}, {"posts", std::move(posts)}};
}

JournalNotification read_notification(const JsonRecord& record)
{
    JournalNotification notification;
    notification.content = record.required_string("content");
    const nlohmann::json& array = record.required_array("posts");
    for (size_t i = 0; i < array.size(); ++i) {
        // This mirrors read_artifacts: each post is read with its own indexed path so that errors
        // point at it.
        const JsonRecord post(array[i], json_element_path(record.member_path("posts"), i));
        notification.posts.push_back(JournalPost{
            .webhook = post.required_string("webhook"),
            .message = post.required_unsigned("message"),
        });
    }
    return notification;
}

}  // namespace

std::string journal_json(const ReleaseJournal& journal)
{
    // ordered_json keeps insertion order, which is how "format" ends up first in the text as the
    // header promises.
    Json artifacts = Json::array();
    for (const JournalArtifact& artifact : journal.artifacts) {
        artifacts.push_back(
            Json{{"path", artifact.path}, {"size", artifact.size}, {"sha256", artifact.sha256}});
    }
    Json object;
    object["format"] = kJournalFormat;
    object["program_version"] = journal.program_version;
    object["project"] = journal.project;
    object["flavor"] = journal.flavor;
    object["version"] = journal.version;
    object["bumped"] = journal.bumped;
    object["committed"] = journal.committed;
    object["request"] = request_json(journal.request);
    object["built"] = journal.built;
    object["artifacts"] = std::move(artifacts);
    // The uploads are written through results_json and parsed back, so the journal stores them in
    // the same JSON form as the results file.
    object["uploads"] = Json::parse(results_json(journal.uploads));
    object["notification"] = notification_json(journal.notification);
    object["notified"] = journal.notified;
    object["notified_complete"] = journal.notified_complete;
    object["completed"] = journal.completed;
    return pretty_json(object) + "\n";
}

ReleaseJournal parse_journal(std::string_view text)
{
    const nlohmann::json value = parse_strict_json(text);
    const JsonRecord record(value);
    // The format is checked before any other member, so a newer journal reports "unsupported
    // journal format 2 (this trovela reads format 1)" instead of a missing or mistyped member.
    if (const std::uint64_t format = record.required_unsigned("format"); format != kJournalFormat) {
        throw Error(fmt::format("unsupported journal format {} (this trovela reads format {})",
                                format, kJournalFormat));
    }
    ReleaseJournal journal;
    journal.program_version = record.required_string("program_version");
    journal.project = record.required_string("project");
    journal.flavor = record.required_string("flavor");
    journal.version = record.required_string("version");
    journal.bumped = record.required_bool("bumped");
    journal.committed = record.required_bool("committed");
    journal.request = read_request(record.required_record("request"));
    journal.built = record.required_bool("built");
    journal.artifacts = read_artifacts(record);
    // The uploads array is dumped back to text so parse_upload_results can read it as it reads any
    // results text. Its errors are prefixed with "in member 'uploads'".
    journal.uploads = with_context("in member 'uploads'", [&] {
        return parse_upload_results(record.required_array("uploads").dump());
    });
    journal.notification = read_notification(record.required_record("notification"));
    journal.notified = record.required_bool("notified");
    journal.notified_complete = record.required_bool("notified_complete");
    journal.completed = record.required_bool("completed");
    return journal;
}

std::filesystem::path journal_path(const std::filesystem::path& folder, std::string_view project,
                                   std::string_view flavor)
{
    // The NUL between the two parts keeps project "ab" with flavor "c" apart from "a" with "bc".
    // The first 24 hex digits (96 bits) give a name like "release-<24 hex>.json" whatever
    // characters the inputs hold.
    Sha256 digest;
    digest.update(project);
    digest.update(std::string_view("\0", 1));
    digest.update(flavor);
    return folder / ("release-" + digest.hex_digest().substr(0, 24) + ".json");
}

std::optional<ReleaseJournal> read_journal(const std::filesystem::path& path)
{
    const std::string message = fmt::format("The release journal {} cannot be read", path.string());
    std::string text;
    try {
        text = read_file(path, kJournalSizeLimit);
    } catch (const Error& error) {
        // A read failure counts as "no journal" only when nothing exists at the path. A file that
        // exists but cannot be read or exceeds kJournalSizeLimit is rethrown under the message.
        if (!path_entry_exists(path)) {
            return std::nullopt;
        }
        throw error.wrapped(message);
    }
    // Parse failures such as corrupt JSON or another format are wrapped in the same message as
    // read failures.
    return with_context(message, [&] { return parse_journal(text); });
}

void write_journal(const std::filesystem::path& path, const ReleaseJournal& journal)
{
    with_context(fmt::format("Failed to write the release journal {}", path.string()), [&] {
        std::error_code error;
        // The error_code form is used so that a failure becomes an Error with the system's text,
        // which with_context then prefixes.
        std::filesystem::create_directories(path.parent_path(), error);
        if (error) {
            throw Error(system_error_text(error.value()));
        }
        write_file_atomic(path, journal_json(journal), kJournalFileMode);
    });
}

JournalArtifact describe_artifact(const std::string& path)
{
    // Opening without blocking and then requiring a regular file keeps the read from waiting on
    // something like a FIFO.
    const Fd fd = open_without_blocking(path_from_utf8(path));
    if (!fd) {
        throw_system_error(errno);
    }
    if (const auto problem = check_regular_file(fd.get())) {
        throw Error(*problem);
    }
    Sha256 digest;
    std::array<char, 64 * 1024> buffer{};
    std::uint64_t size = 0;
    // The file is read in 64 KiB pieces until read_some returns 0. The size is the count of bytes
    // actually hashed, so size and digest always describe the same bytes even if the file changes
    // during the read.
    for (;;) {
        const std::ptrdiff_t count = read_some(fd.get(), buffer.data(), buffer.size());
        if (count < 0) {
            throw_system_error(errno);
        }
        if (count == 0) {
            break;
        }
        digest.update(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
        size += static_cast<std::uint64_t>(count);
    }
    return JournalArtifact{.path = path, .size = size, .sha256 = digest.hex_digest()};
}

}  // namespace trovela
