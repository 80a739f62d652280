// The step summary's artifact table: each download link stays inside its own cell.
#include "main/github_outputs.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace trovela {
namespace {

TEST(GithubStepSummary, DownloadLinksStayInTheirCell)
{
    struct Case {
        std::string url;
        std::string cell;
    };
    const Case cases[] = {
        {"https://dl.test/app.apk", "✅ [https://dl.test/app.apk](https://dl.test/app.apk)"},
        // "|" ends a cell even inside a link: escaped in the text, encoded in the target.
        {"https://dl.test/a|b.apk?x=1|2",
         "✅ [https://dl.test/a\\|b.apk?x=1\\|2](https://dl.test/a%7Cb.apk?x=1%7C2)"},
        // No link where the target would end early: the address stays text.
        {"https://dl.test/a b.apk", "✅ https://dl.test/a b.apk"},
    };
    for (const Case& test : cases) {
        ReleaseRecord record{"Shop", "prod", "1.0.0", {}, false};
        record.results.push_back(
            UploadResult{"out/app.apk", "app.apk", test.url, "arm64-v8a", true, std::nullopt});
        EXPECT_THAT(release_summary_markdown(record),
                    ::testing::HasSubstr("| app.apk | arm64-v8a | " + test.cell + " |\n"))
            << test.url;
    }
}

}  // namespace
}  // namespace trovela
