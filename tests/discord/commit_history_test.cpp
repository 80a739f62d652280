/*
 * Tests reading recent commit summaries from a real git repository and recording the notified HEAD
 * in a cache file. A fixture builds a repository in a temporary folder, makes that folder the
 * working directory and grows a linear history of commits named "commit N". Tests then write the
 * cache by hand or through record_notified_head and check which summaries recent_commit_summaries
 * returns, newest first. Other tests cover merges, how summaries are taken from messages, failures
 * outside a repository and how build_cache_path joins a relative cache name to the work tree.
 */
#include "discord/commit_history.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "support/capture.hpp"
#include "support/git_repo.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace trovela {
namespace {

using testing::ScopedChdir;
using testing::TempDir;

// A relative name, which resolves at the work tree root rather than the working directory.
constexpr const char* kCache = ".trovela_cache";

class CommitHistory : public ::testing::Test {
protected:
    CommitHistory()
    {
        // Every fixture starts with one commit so that HEAD exists; m_ids[0] is its id.
        testing::init_repository(m_dir.path());
        m_dir.write("README.md", "hello\n");
        testing::commit_everything(m_dir.path(), "commit 1");
        m_ids.push_back(testing::head_id(m_dir.path()));
    }

    // Adds commits "commit N+1" ... up to `total` on top of HEAD.
    void grow_history_to(size_t total)
    {
        while (m_ids.size() < total) {
            // Each new commit has the previous one as its only parent, which keeps the history
            // linear.
            m_ids.push_back(testing::make_commit(
                m_dir.path(), fmt::format("commit {}", m_ids.size() + 1), {m_ids.back()}));
        }
        // HEAD is moved to the newest commit once the loop ends.
        testing::move_head(m_dir.path(), m_ids.back());
    }

    // "commit FIRST", "commit FIRST-1", ... "commit LAST": newest first.
    static std::vector<std::string> commits_from(size_t first, size_t last)
    {
        std::vector<std::string> names;
        // Counts down, so callers pass first >= last; commits_from(60, 11) is the fifty newest of
        // sixty.
        for (size_t n = first; n >= last; --n) {
            names.push_back(fmt::format("commit {}", n));
        }
        return names;
    }

    TempDir m_dir;
    // Declared after m_dir, since members are built in order and the folder must exist before it
    // becomes the working directory.
    ScopedChdir m_chdir{m_dir.path()};
    std::vector<std::string> m_ids;  // m_ids[n - 1] is "commit n"
};

TEST_F(CommitHistory, ListsTheNewestFiftyWithoutARecord)
{
    grow_history_to(60);
    // With no cache file the list stops at fifty: commits 60 down to 11.
    EXPECT_EQ(recent_commit_summaries(kCache), commits_from(60, 11));
}

TEST_F(CommitHistory, StopsBeforeTheRecordedCommit)
{
    grow_history_to(60);
    struct Case {
        std::string cache;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {m_ids[59], {}},
        {m_ids[49], commits_from(60, 51)},
        {"  " + m_ids[56] + "\r\n", commits_from(60, 58)},
        {m_ids[4], commits_from(60, 11)},  // further back than fifty: never reached
    };
    // The recorded commit and everything older are left out; white space and CR LF around the id
    // are ignored, and a record further back than fifty changes nothing.
    for (const Case& c : cases) {
        m_dir.write(kCache, c.cache);
        EXPECT_EQ(recent_commit_summaries(kCache), c.expected) << c.cache;
    }
}

TEST_F(CommitHistory, ACacheThatNamesNoReachableCommitIsNoRecord)
{
    grow_history_to(60);
    // A commit that HEAD cannot reach, like one dropped by a rebase, counts as no record.
    const std::string rebased_away = testing::make_commit(m_dir.path(), "dropped", {m_ids[59]});
    const std::vector<std::string> caches = {
        m_ids[59].substr(0, 7),  // abbreviated: the missing digits count as zeros
        "",
        "   \n",
        "not a commit id",
        m_ids[59] + "00",  // too long
        "\xff\xfe",
        rebased_away,
    };
    for (const std::string& cache : caches) {
        m_dir.write(kCache, cache);
        EXPECT_EQ(recent_commit_summaries(kCache), commits_from(60, 11)) << cache;
    }
    // A folder in place of the cache file is also treated as no record.
    fs::remove(kCache);
    fs::create_directory(kCache);
    EXPECT_EQ(recent_commit_summaries(kCache), commits_from(60, 11));
}

TEST_F(CommitHistory, FollowsEveryParentOfAMerge)
{
    const std::string base = m_ids[0];
    const std::string feature_1 = testing::make_commit(m_dir.path(), "feature 1", {base});
    const std::string feature_2 = testing::make_commit(m_dir.path(), "feature 2", {feature_1});
    const std::string fix = testing::make_commit(m_dir.path(), "fix", {base});
    const std::string merge =
        testing::make_commit(m_dir.path(), "Merge feature\n\nDetails.", {fix, feature_2});
    testing::move_head(m_dir.path(), merge);

    const std::vector<std::string> summaries = recent_commit_summaries(kCache);
    // The commits share one commit time, so only the merge's place is fixed.
    ASSERT_EQ(summaries.size(), 5U);
    // The merge is newest and comes first; the lines of both its parents follow, each commit once.
    EXPECT_EQ(summaries.front(), "Merge feature");
    std::vector<std::string> sorted(summaries.begin() + 1, summaries.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"commit 1", "feature 1", "feature 2", "fix"}));
}

TEST_F(CommitHistory, SummariesAreFirstParagraphsAndNonUtf8OnesAreSkipped)
{
    const std::string second =
        testing::make_commit(m_dir.path(), "Fix the parser\n  for good\n\nBody.", {m_ids[0]});
    const std::string third = testing::make_commit(m_dir.path(), "Caf\xe9 menu", {second});
    const std::string fourth = testing::make_commit(m_dir.path(), "Café menu", {third});
    testing::move_head(m_dir.path(), fourth);
    // The summary is the first paragraph with its line break joined by a single space and the
    // indentation dropped; the commit whose message is not UTF-8 is left out.
    EXPECT_EQ(recent_commit_summaries(kCache),
              (std::vector<std::string>{"Café menu", "Fix the parser for good", "commit 1"}));
}

TEST_F(CommitHistory, RecordsHeadAtTheWorkTreeRoot)
{
    grow_history_to(3);
    fs::create_directories(m_dir.path() / "app" / "src");
    const ScopedChdir inner(m_dir.path() / "app" / "src");

    // Run from a subfolder, yet the relative cache name lands at the work tree root and holds the
    // full HEAD id.
    record_notified_head(kCache);
    EXPECT_EQ(m_dir.read(kCache), m_ids[2]);
    // Right after recording, no commit is newer than the record.
    EXPECT_EQ(recent_commit_summaries(kCache), std::vector<std::string>{});

    testing::move_head(m_dir.path(), testing::make_commit(m_dir.path(), "later", {m_ids[2]}));
    EXPECT_EQ(recent_commit_summaries(kCache), std::vector<std::string>{"later"});
    record_notified_head(kCache);
    // Recording twice still leaves only the current HEAD id in the file.
    record_notified_head(kCache);
    EXPECT_EQ(m_dir.read(kCache), testing::head_id(m_dir.path()));

    const fs::path absolute = m_dir.path() / "elsewhere.cache";
    // An absolute cache path is used as given.
    record_notified_head(absolute.string());
    EXPECT_EQ(m_dir.read("elsewhere.cache"), testing::head_id(m_dir.path()));
}

TEST_F(CommitHistory, WritingIntoAMissingFolderFailsWithThePath)
{
    // The message joins the full path and the system error with " | ", and no folder is created.
    EXPECT_EQ(testing::failure_text([] { record_notified_head("missing/cache"); }),
              fmt::format("Failed to write build cache to {} | No such file or directory",
                          (m_dir.path() / "missing" / "cache").string()));
    EXPECT_FALSE(fs::exists(m_dir.path() / "missing"));
}

TEST(CommitHistoryWithoutCommits, FailsToFindTheRepositoryOrItsHead)
{
    TempDir dir;
    const ScopedChdir chdir(dir.path());
    // Outside any repository both calls fail the same way; once a repository exists but has no
    // commits, both fail on HEAD and no cache is written.
    EXPECT_EQ(testing::failure_message([] { recent_commit_summaries(kCache); }),
              "Failed to find git repository");
    EXPECT_EQ(testing::failure_message([] { record_notified_head(kCache); }),
              "Failed to find git repository");

    testing::init_repository(dir.path());
    EXPECT_EQ(testing::failure_message([] { recent_commit_summaries(kCache); }),
              "Failed to get HEAD");
    EXPECT_EQ(testing::failure_message([] { record_notified_head(kCache); }), "Failed to get HEAD");
    EXPECT_FALSE(fs::exists(dir.path() / kCache));
}

TEST(BuildCachePath, JoinsTheWorkTreeUnlessThereIsNoUsableOne)
{
    // An absolute cache name wins over the work tree.
    EXPECT_EQ(build_cache_path("/repo/", ".trovela_cache"), fs::path("/repo/.trovela_cache"));
    EXPECT_EQ(build_cache_path("/repo/", "/var/cache/x"), fs::path("/var/cache/x"));
    // With no work tree, or one whose path is not valid UTF-8, the name stays relative to the
    // working directory.
    EXPECT_EQ(build_cache_path(nullptr, ".trovela_cache"), fs::path(".trovela_cache"));
    EXPECT_EQ(build_cache_path("/r\xff/", ".trovela_cache"), fs::path(".trovela_cache"));
}

}  // namespace
}  // namespace trovela
