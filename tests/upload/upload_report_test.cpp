// The result lines that close the upload command.
#include "upload/upload_report.hpp"

#include <gtest/gtest.h>

#include "support/capture.hpp"

namespace trovela {
namespace {

// A success prints its architecture and link, or its remote path when there is no link. A failure
// prints its error, or Unknown error when none is set.
TEST(UploadReport, OneLinePerResultWithTheLinkOrTheStoredName)
{
    // Fields in order: local path, remote path, link, architecture, success, error.
    const std::vector<UploadResult> sftp = {
        {"a.apk", "uploads/a.apk", "https://dl/a.apk", "arm64-v8a", true, std::nullopt},
        {"b.apk", "uploads/b.apk", std::nullopt, "universal", true, std::nullopt},
        {"c.apk", "uploads/c.apk", std::nullopt, "x86", false, "File not found: gone"},
        {"d.apk", "uploads/d.apk", std::nullopt, "x86_64", false, std::nullopt},
    };
    EXPECT_EQ(testing::captured_stdout([&] { report_upload_results(sftp, false); }),
              "  ✓ arm64-v8a → https://dl/a.apk\n"
              "  ✓ universal → uploads/b.apk\n"
              "  ✗ x86 - File not found: gone\n"
              "  ✗ x86_64 - Unknown error\n");

    const std::vector<ServerUploadResult> server = {
        {"a.apk", "app-1.0.0.apk", std::nullopt, "universal", 1, "u", true, std::nullopt},
    };
    std::string out;
    // Stdout is captured inside the stderr capture, so both streams of one call are seen.
    const std::string err = testing::captured_stderr(
        [&] { out = testing::captured_stdout([&] { report_upload_results(server, true); }); });
    EXPECT_EQ(out, "  ✓ universal → app-1.0.0.apk\n");
    // With verbose on, the same results also go to stderr as JSON.
    EXPECT_EQ(err, "[verbose] Results: " + results_json(server) + "\n");
}

// Every control character in the remote path, link, architecture and error is replaced by U+FFFD
// on stdout, the newline in the error included.
TEST(UploadReport, ControlCharactersInNamesLinksAndErrorsAreReplaced)
{
    const std::vector<UploadResult> results = {
        {"a.apk",
         "up/\x1b]0;pwned\x07"
         "a.apk",
         std::nullopt, "x86", true, std::nullopt},
        {"b.apk", "b.apk", "https://dl/\x1b[2Jb.apk", "x86", true, std::nullopt},
        {"c.apk", "c.apk", std::nullopt, "x86\x9b", false, "Init failed: E - \x1b[2Jgone\nnow"},
    };
    std::string out;
    const std::string err = testing::captured_stderr(
        [&] { out = testing::captured_stdout([&] { report_upload_results(results, true); }); });
    EXPECT_EQ(out,
              "  ✓ x86 → up/\uFFFD]0;pwned\uFFFDa.apk\n"
              "  ✓ x86 → https://dl/\uFFFD[2Jb.apk\n"
              "  ✗ x86\uFFFD - Init failed: E - \uFFFD[2Jgone\uFFFDnow\n");
    // The verbose JSON on stderr must not hold a raw escape character either.
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
}

}  // namespace
}  // namespace trovela
