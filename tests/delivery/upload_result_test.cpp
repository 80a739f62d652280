// The compact JSON form of upload results, which `notify --results` reads back.
#include "delivery/upload_result.hpp"

#include <gtest/gtest.h>

namespace trovela {
namespace {

TEST(UploadResultJson, KeysInFieldOrderNullForAbsentValues)
{
    // The second result has a quote, a backslash and a line feed in its path, and no download URL.
    const std::vector<UploadResult> results = {
        {"build/app.apk", "uploads/app.apk", "https://x/app.apk", "arm64-v8a", true, std::nullopt},
        {"build/\"odd\"\\name\n.apk", "odd.apk", std::nullopt, "universal", false,
         "File not found: No such file or directory"},
    };
    // Keys come in field order with no spaces, absent optionals are written as null, and the
    // quote, backslash and line feed in the path are escaped.
    EXPECT_EQ(results_json(results),
              R"([{"local_path":"build/app.apk","remote_path":"uploads/app.apk",)"
              R"("download_url":"https://x/app.apk","architecture":"arm64-v8a","success":true,)"
              R"("error":null},{"local_path":"build/\"odd\"\\name\n.apk","remote_path":"odd.apk",)"
              R"("download_url":null,"architecture":"universal","success":false,)"
              R"("error":"File not found: No such file or directory"}])");
    // An empty list gives an empty JSON array.
    EXPECT_EQ(results_json(std::vector<UploadResult>{}), "[]");
}

TEST(UploadResultJson, ServerFormAndConversion)
{
    // The server form names the file remote_filename and adds version_id and file_uuid, either of
    // which may be absent.
    const ServerUploadResult ok{"a.apk", "app-1.0.0.apk", "https://s/f", "x86_64",
                                42,      "uuid-1",        true,          std::nullopt};
    const ServerUploadResult bad{"b.apk",      "b.apk",      std::nullopt, "universal",
                                 std::nullopt, std::nullopt, false,        "HTTP 500"};
    EXPECT_EQ(
        results_json(std::vector{ok, bad}),
        R"([{"local_path":"a.apk","remote_filename":"app-1.0.0.apk","download_url":"https://s/f",)"
        R"("architecture":"x86_64","version_id":42,"file_uuid":"uuid-1","success":true,"error":null},)"
        R"({"local_path":"b.apk","remote_filename":"b.apk","download_url":null,)"
        R"("architecture":"universal","version_id":null,"file_uuid":null,"success":false,)"
        R"("error":"HTTP 500"}])");

    // Conversion keeps the shared fields and puts remote_filename into remote_path; UploadResult
    // has no place for version_id or file_uuid.
    const UploadResult converted = to_upload_result(ok);
    EXPECT_EQ(converted.local_path, "a.apk");
    EXPECT_EQ(converted.remote_path, "app-1.0.0.apk");
    EXPECT_EQ(converted.download_url, "https://s/f");
    EXPECT_EQ(converted.architecture, "x86_64");
    EXPECT_TRUE(converted.success);
    EXPECT_EQ(to_upload_result(bad).error, "HTTP 500");
}

TEST(UploadResultJson, BytesThatAreNotUtf8BecomeReplacementCharacters)
{
    const std::vector<UploadResult> results = {
        {"build/\xff.apk", "x.apk", std::nullopt, "universal", true, std::nullopt}};
    // An invalid byte becomes U+FFFD, encoded as EF BF BD, in place of the raw byte.
    EXPECT_NE(results_json(results).find("build/\xEF\xBF\xBD.apk"), std::string::npos);
}

}  // namespace
}  // namespace trovela
