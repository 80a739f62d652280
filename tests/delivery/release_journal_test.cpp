// The release journal's file: written and read back, refused when it is not one of ours.
#include "delivery/release_journal.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/capture.hpp"
#include "support/temp_dir.hpp"

namespace trovela {
namespace {

using ::testing::HasSubstr;

// Fills every part of the journal, with a quote in the project path, one failed upload and an
// empty size and digest on the second artifact, so a round trip has to carry each field.
ReleaseJournal sample_journal()
{
    ReleaseJournal journal;
    journal.program_version = "1.2.3";
    journal.project = "/home/ada/weather \"app\"";
    journal.flavor = "prod";
    journal.version = "1.4.2+18";
    journal.bumped = true;
    journal.request.sftp = true;
    journal.request.channel = "beta";
    journal.built = true;
    journal.artifacts = {{"out/a.apk", 19, std::string(64, 'a')}, {"out/b.apk", 0, ""}};
    journal.uploads = {{"out/a.apk", "a-1.4.2.apk", "https://x/a", "arm64-v8a", true, {}},
                       {"out/b.apk", "b-1.4.2.apk", {}, "x86_64", false, "Init failed"}};
    journal.notification.content = std::string(64, 'c');
    journal.notification.posts = {{std::string(64, 'd'), 0}, {std::string(64, 'e'), 2}};
    journal.notified = true;
    return journal;
}

TEST(ReleaseJournal, IsWrittenForTheUserAloneAndReadBackWhole)
{
    const testing::TempDir dir;
    const std::filesystem::path file = dir.path() / "state" / "trovela" / "release-x.json";
    // A journal file that does not exist reads as nullopt instead of failing.
    EXPECT_EQ(read_journal(file), std::nullopt);

    const ReleaseJournal journal = sample_journal();
    // The state folders do not exist yet; writing the journal creates them.
    write_journal(file, journal);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // Only the owner may read and write the journal: permission bits 0600.
    EXPECT_EQ(info.st_mode & 0777U, 0600U);

    const std::optional<ReleaseJournal> read = read_journal(file);
    ASSERT_TRUE(read.has_value());
    // Comparing the serialized forms checks every field at once.
    EXPECT_EQ(journal_json(*read), journal_json(journal));
    EXPECT_EQ(read->artifacts, journal.artifacts);
    EXPECT_EQ(read->uploads.at(1).error, "Init failed");
    EXPECT_EQ(read->request.channel, "beta");
    // A changelog that was never set is still nullopt after the round trip.
    EXPECT_EQ(read->request.changelog, std::nullopt);
    EXPECT_EQ(read->notification.posts, journal.notification.posts);
}

TEST(ReleaseJournal, ATextThatIsNotAJournalOfThisFormatIsRefusedNamingTheFile)
{
    const testing::TempDir dir;
    const std::string good = journal_json(sample_journal());
    // Copies the good text with the first occurrence of `from` swapped for `to`, so each case
    // breaks exactly one thing.
    const auto replaced = [&](std::string_view from, std::string_view to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "syntax error"},
        {good.substr(0, good.size() / 2), "syntax error"},
        {"[]", "object"},
        {replaced("\"format\": 1", "\"format\": 2"), "unsupported journal format 2"},
        {replaced("\"flavor\": \"prod\",", ""), "missing member 'flavor'"},
        {replaced("\"size\": 19", "\"size\": -1"), "artifacts[0].size"},
        {replaced("\"success\": true", "\"success\": 1"), "success"},
    };
    // Each failure must name the file and give the reason, whether the fault is JSON syntax, the
    // top-level type, the format number, a missing member, or a member of the wrong type or range.
    for (const auto& [text, reason] : cases) {
        const std::filesystem::path file = dir.write("journal.json", text);
        const std::string failure = testing::failure_text([&] { (void)read_journal(file); });
        EXPECT_THAT(failure, HasSubstr("The release journal " + file.string() + " cannot be read"))
            << text;
        EXPECT_THAT(failure, HasSubstr(reason)) << text;
    }
}

TEST(ReleaseJournal, EachProjectAndFlavorHasAFileOfItsOwn)
{
    const std::filesystem::path folder = "/state";
    const auto a = journal_path(folder, "/src/app", "prod");
    EXPECT_EQ(a.parent_path(), folder);
    EXPECT_EQ(a, journal_path(folder, "/src/app", "prod"));
    EXPECT_NE(a, journal_path(folder, "/src/app", "staging"));
    EXPECT_NE(a, journal_path(folder, "/src/app2", "prod"));
    // The slash in the flavor cannot merge with the project path, so "/a" with "b/c" and "/a/b"
    // with "c" give different files.
    EXPECT_NE(journal_path(folder, "/a", "b/c"), journal_path(folder, "/a/b", "c"));
    // A flavor with ".." still yields a file directly inside the folder.
    EXPECT_EQ(journal_path(folder, "/a", "../../etc").parent_path(), folder);
}

TEST(ReleaseJournal, DescribesAnArtifactBySizeAndDigest)
{
    const testing::TempDir dir;
    const std::filesystem::path file = dir.write("a.apk", "abc");
    const JournalArtifact artifact = describe_artifact(file.string());
    EXPECT_EQ(artifact.size, 3U);
    // The size is in bytes and the digest is the lowercase hex SHA-256 of the contents, here of
    // "abc".
    EXPECT_EQ(artifact.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A missing file fails with the system's error text.
    EXPECT_THAT(
        testing::failure_text([&] { (void)describe_artifact((dir.path() / "none").string()); }),
        HasSubstr("No such file"));
}

}  // namespace
}  // namespace trovela
