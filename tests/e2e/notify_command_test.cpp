// `trovela notify` against a loopback webhook sink, in real git repositories.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/e2e_project.hpp"
#include "support/git_repo.hpp"
#include "support/webhook_sink.hpp"

namespace trovela {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::Reply;
using testing::RunResult;
using testing::WebhookSink;

// Printed before any webhook is posted. A fully successful run prints this line followed by kSent,
// while a failed post leaves only this line on standard output.
constexpr const char* kSending = "→ Sending Discord notification...\n";
constexpr const char* kSent = "  ✓ Notification sent!\n";

// Each test starts from a project at version 2.1.0+7 in a git repository with two commits, and
// m_sink receives the posts that the configured webhook URLs lead to.
class NotifyCommand : public ::testing::Test {
protected:
    NotifyCommand()
    {
        // The part after '+' is what the message reports as its build: 2.1.0+7 gives the field
        // "Build: 7".
        m_project.write("pubspec.yaml", "name: demo\nversion: 2.1.0+7\n");
        testing::init_repository(m_project.path());
        // Two commits exist, so a first notification lists both, newest first: "• Add the forecast
        // screen\n• Initial import".
        testing::commit_everything(m_project.path(), "Initial import");
        testing::commit_everything(m_project.path(), "Add the forecast screen");
    }

    // trovela.yaml with the given webhooks (names of the sink) and extra sections.
    void configure(const std::vector<std::string>& webhooks, std::string_view extra = "")
    {
        // Each name becomes one quoted URL of the sink. An empty name writes an empty entry, which
        // the first test shows is skipped without an error; no names at all gives the YAML empty
        // list "[]".
        std::string list;
        for (const std::string& name : webhooks) {
            list += fmt::format("    - \"{}\"\n", name.empty() ? "" : m_sink.url(name));
        }
        // include_commits is always on, and `extra` is appended after the discord section, so
        // passing "git: {}\n" adds a git section with nothing set in it.
        m_project.write("trovela.yaml",
                        fmt::format("project:\n  name: WeatherNow\ndiscord:\n  webhooks:\n{}"
                                    "  include_commits: true\n{}",
                                    list.empty() ? "    []\n" : list, extra));
    }

    // Always runs `notify -f prod` followed by extra_args. stdin_file is piped in as standard
    // input, and an empty path pipes nothing in, which the results tests rely on for their "no
    // input" case.
    RunResult notify(std::vector<std::string> extra_args = {},
                     const std::filesystem::path& stdin_file = {})
    {
        std::vector<std::string> args = {"notify", "-f", "prod"};
        args.insert(args.end(), extra_args.begin(), extra_args.end());
        RunResult result = m_project.run(args, {}, stdin_file);
        // Every run, successful or not, is checked for the webhook token, so any URL that is
        // printed must have its last segment masked.
        EXPECT_THAT(result.out + result.err, Not(HasSubstr(std::string(testing::kWebhookToken))));
        return result;
    }

    testing::E2eProject m_project;
    WebhookSink m_sink;
};

TEST_F(NotifyCommand, AnnouncesTheReleaseAndRecordsTheNotifiedCommit)
{
    // The second results entry uses the positional array form; its success false and error "Disk
    // full" become the "Error (x86_64)" field, and its null download URL produces no link.
    configure({"team", "", "qa"}, "git:\n  enabled: true\n");
    RunResult result = notify(
        {"--results",
         R"([{"local_path":"a.apk","remote_path":"/srv/a.apk","download_url":"https://dl/a.apk",)"
         R"("architecture":"arm64-v8a","success":true,"error":null},)"
         R"(["b.apk","/srv/b.apk",null,"x86_64",false,"Disk full"]])"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, std::string(kSending) + kSent);
    EXPECT_EQ(result.err, "");
    // The empty middle entry produced no request, so only two of the three names were called, in
    // configured order.
    EXPECT_EQ(m_sink.called(), (std::vector<std::string>{"team", "qa"}));
    EXPECT_EQ(m_sink.message_fields(0),
              (std::vector<std::string>{"Version: 2.1.0+7", "Build: 7", "Flavor: PROD",
                                        "Changes: • Add the forecast screen\n• Initial import",
                                        "Download (arm64-v8a): [📦 Download APK](https://dl/a.apk)",
                                        "Error (x86_64): ❌ Disk full"}));
    // With git enabled, a delivered message records HEAD in .trovela_cache, and the next run lists
    // only commits after it.
    EXPECT_EQ(m_project.read(".trovela_cache"), testing::head_id(m_project.path()));

    // Nothing new since: no "Changes" field the next time.
    result = notify();
    EXPECT_EQ(result.status, 0) << result.err;
    // Index 2 because the first run posted messages 0 (team) and 1 (qa); message 2 is the second
    // run's post to team.
    EXPECT_EQ(m_sink.message_fields(2),
              (std::vector<std::string>{"Version: 2.1.0+7", "Build: 7", "Flavor: PROD"}));
}

TEST_F(NotifyCommand, ResultsAreReadFromStandardInputOrAFile)
{
    configure({"team"});
    // Positional form with a failed upload, so a successful read shows up as the Error field being
    // the last field of the message.
    m_project.write("results.json", R"([["a.apk","/srv/a.apk",null,"x86_64",false,"Disk full"]])");
    const std::filesystem::path results_file = m_project.path() / "results.json";
    struct Case {
        std::vector<std::string> args;
        std::filesystem::path stdin_file;
    };
    // "-" reads standard input, "@" followed by a relative path reads a file in the project, and
    // "@" followed by an absolute path reads that path.
    const std::vector<Case> cases = {
        {{"--results", "-"}, results_file},
        {{"-r", "@results.json"}, {}},
        {{"--results", "@" + results_file.string()}, {}},
    };
    // Only "team" is configured, so each successful case posts exactly one message and this
    // counter tracks its index.
    size_t message = 0;
    for (const Case& c : cases) {
        const RunResult result = notify(c.args, c.stdin_file);
        EXPECT_EQ(result.status, 0) << c.args.back() << result.err;
        EXPECT_EQ(m_sink.message_fields(message++).back(), "Error (x86_64): ❌ Disk full")
            << c.args.back();
    }

    const struct {
        std::vector<std::string> args;
        std::filesystem::path stdin_file;
        std::string err;
    } failures[] = {
        {{"--results", "@missing.json"},
         {},
         "Error: Failed to read upload results from missing.json\n\nCaused by:\n"
         "    No such file or directory\n"},
        {{"--results", "-"},
         "/dev/zero",
         "Error: Failed to read upload results from standard input\n\nCaused by:\n"
         "    Standard input is larger than 16 MiB, the limit for this kind of input\n"},
        // Nothing piped in: no results list at all.
        {{"--results", "-"},
         {},
         "Error: parse error at line 1, column 1: syntax error while parsing value - unexpected "
         "end "
         "of input"},
    };
    for (const auto& c : failures) {
        const RunResult result = notify(c.args, c.stdin_file);
        // Standard output stays empty because these failures come before the "Sending" line is
        // printed.
        EXPECT_EQ(result.status, 1) << c.err;
        EXPECT_EQ(result.out, "");
        EXPECT_THAT(result.err, ::testing::StartsWith(c.err));
    }
    // The failed cases added no requests, so the total still equals the three successful posts.
    EXPECT_EQ(m_sink.requests().size(), message);
}

TEST_F(NotifyCommand, FailedPostsShowTheMaskedUrlAndRecordNothing)
{
    m_sink.answer("404", Reply::json(404, R"({"message":"Unknown Webhook"})"));
    m_sink.answer("500", Reply::text(500, "oops"));
    m_sink.answer("drop", Reply::drop_connection());
    // Redirects are not followed: nothing was delivered.
    m_sink.answer("308", Reply::text(308, "", "").with_header("Location", m_sink.url("new")));
    struct Case {
        std::string failing;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"404",
         "Error: Discord webhook returned error status\n\nCaused by:\n    HTTP status 404 "
         "Not Found from " +
             m_sink.masked_url("404") + ": Unknown Webhook\n"},
        {"308",
         "Error: Discord webhook returned error status\n\nCaused by:\n    HTTP status 308 "
         "Permanent Redirect from " +
             m_sink.masked_url("308") + ", redirecting to " + m_sink.masked_url("new") +
             " (redirects are not followed)\n"},
        {"500",
         "Error: Discord webhook returned error status\n\nCaused by:\n    HTTP status 500 "
         "Internal Server Error from " +
             m_sink.masked_url("500") + "\n"},
        {"drop", "Error: Failed to send Discord webhook to " + m_sink.masked_url("drop") +
                     "\n\nCaused by:\n    0: POST " + m_sink.masked_url("drop") + " failed\n"},
    };
    for (const Case& c : cases) {
        // The failing webhook comes before "later". "git: {}" would record HEAD in .trovela_cache
        // if the run succeeded, so the file's absence shows that a failure records nothing.
        configure({c.failing, "later"}, "git: {}\n");
        const RunResult result = notify();
        EXPECT_EQ(result.status, 1) << c.failing;
        EXPECT_EQ(result.out, kSending) << c.failing;
        EXPECT_THAT(result.err, ::testing::StartsWith(c.err)) << c.failing;
        EXPECT_FALSE(m_project.exists(".trovela_cache"));
    }
    // The first failed post ends the sending, so "later" never receives a request in any case.
    for (const std::string& name : m_sink.called()) {
        EXPECT_NE(name, "later");
    }

    // Not a URL at all: the last segment is masked all the same.
    m_project.write("trovela.yaml",
                    fmt::format("project:\n  name: W\ndiscord:\n  webhooks: [\"{}\", "
                                "\"discord.com/api/webhooks/1/{}\"]\ngit: {{}}\n",
                                m_sink.url("first"), testing::kWebhookToken));
    const RunResult result = notify();
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, ::testing::StartsWith("Error: Failed to send Discord webhook to "
                                                  "discord.com/api/webhooks/1/***\n"));
    EXPECT_EQ(m_sink.called().back(), "first");
    EXPECT_FALSE(m_project.exists(".trovela_cache"));
}

TEST_F(NotifyCommand, RefusesBadInputBeforeSendingAnything)
{
    struct Case {
        std::string config;
        std::vector<std::string> args;
        std::string err;
    };
    // In order: no discord section, truncated JSON, an object instead of an array, and an entry
    // missing its architecture member, with the path of that member named as "[0].architecture".
    const std::vector<Case> cases = {
        {"project:\n  name: W\n", {}, "Error: No Discord configuration found\n"},
        {"",
         {"--results", "[{\"local_path\":\"a\"}"},
         "Error: parse error at line 1, column 20: syntax error while parsing array"},
        {"", {"--results", "{}"}, "Error: the top-level value must be an array, found an object\n"},
        {"",
         {"--results", R"([{"local_path":"a","remote_path":"r","success":true}])"},
         "Error: missing member '[0].architecture'\n"},
    };
    for (const Case& c : cases) {
        // An empty config stands for a valid setup with the "team" webhook, so the results
        // argument alone causes the refusal.
        if (c.config.empty()) {
            configure({"team"}, "git: {}\n");
        } else {
            m_project.write("trovela.yaml", c.config);
        }
        const RunResult result = notify(c.args);
        EXPECT_EQ(result.status, 1) << c.err;
        EXPECT_EQ(result.out, "");
        EXPECT_THAT(result.err, ::testing::StartsWith(c.err));
    }
    configure({"team"});
    // A pubspec.yaml without a version line is refused too, and this check runs last so that every
    // earlier case had a valid version.
    m_project.write("pubspec.yaml", "name: demo\n");
    EXPECT_THAT(notify().err,
                ::testing::StartsWith("Error: Could not find version in pubspec.yaml."));
    // None of the refused runs posted anything or wrote the cache, even though the final
    // configuration records HEAD by default.
    EXPECT_EQ(m_sink.requests().size(), 0U);
    EXPECT_FALSE(m_project.exists(".trovela_cache"));
}

TEST_F(NotifyCommand, GitSectionDecidesWhetherCommitsAreListedAndRecorded)
{
    struct Case {
        std::string extra;
        bool lists_changes;
        bool records;
    };
    // With no git section, commits are neither listed nor recorded. "enabled: false" still lists
    // them but records nothing, and build_cache moves the record to the named file.
    const std::vector<Case> cases = {
        {"", false, false},
        {"git:\n  enabled: false\n", true, false},
        {"git:\n  build_cache: notified.txt\n", true, true},
    };
    size_t message = 0;
    for (const Case& c : cases) {
        configure({"team"}, c.extra);
        const RunResult result = notify();
        EXPECT_EQ(result.status, 0) << result.err;
        const std::vector<std::string> fields = m_sink.message_fields(message++);
        // A Changes field would be the fourth, after Version, Build and Flavor.
        EXPECT_EQ(fields.size() == 4 && fields[3].starts_with("Changes: "), c.lists_changes)
            << c.extra;
        EXPECT_EQ(m_project.exists("notified.txt"), c.records) << c.extra;
        // .trovela_cache is never written in these cases; in the build_cache case the record goes
        // to notified.txt instead.
        EXPECT_FALSE(m_project.exists(".trovela_cache"));
    }

    // No webhook at all: both lines, and HEAD is still recorded.
    configure({}, "git: {}\n");
    const RunResult result = notify();
    EXPECT_EQ(result.status, 0) << result.err;
    // An empty webhook list still counts as sent, so both lines are printed, yet no request is
    // added.
    EXPECT_EQ(result.out, std::string(kSending) + kSent);
    EXPECT_EQ(m_project.read(".trovela_cache"), testing::head_id(m_project.path()));
    EXPECT_EQ(m_sink.requests().size(), message);
}

}  // namespace
}  // namespace trovela
