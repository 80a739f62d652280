/*
 * Tests parse_upload_results, which reads a JSON array of upload results back into UploadResult
 * values. Elements may be objects, with keys in any order and unknown keys ignored, or arrays
 * holding the fields by position, where the error may be left out. A local helper prints each
 * parsed result on one line so whole lists compare as strings, and malformed input must fail with
 * a message naming the element and member at fault.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "delivery/upload_result.hpp"
#include "support/capture.hpp"

namespace trovela {
namespace {

// One result on one line, absent values shown as "-".
std::string shown(const UploadResult& result)
{
    // success prints as true or false through fmt's bool formatting.
    return fmt::format("{} {} {} {} {} {}", result.local_path, result.remote_path,
                       result.download_url.value_or("-"), result.architecture, result.success,
                       result.error.value_or("-"));
}

std::vector<std::string> shown(const std::vector<UploadResult>& results)
{
    std::vector<std::string> lines;
    for (const UploadResult& result : results) {
        lines.push_back(shown(result));
    }
    return lines;
}

TEST(UploadResultsInput, ReadsObjectsAndPositionalElements)
{
    // The first object carries an unknown key with nested values, the second lists its keys out of
    // order and omits download_url, and the last array leaves out the error.
    const std::string text = R"([
        {"local_path":"build/a.apk","remote_path":"/srv/a.apk","download_url":"https://d/a.apk",
         "architecture":"arm64-v8a","success":true,"error":null,"extra":[1,{"x":2}]},
        {"architecture":"x86_64","success":false,"remote_path":"/srv/b.apk",
         "local_path":"build/b.apk","error":"Permission denied"},
        ["build/c.apk","/srv/c.apk",null,"universal",true,null],
        ["build/d.apk","/srv/d.apk",null,"armeabi-v7a",false]
    ])";
    EXPECT_EQ(shown(parse_upload_results(text)),
              (std::vector<std::string>{
                  "build/a.apk /srv/a.apk https://d/a.apk arm64-v8a true -",
                  "build/b.apk /srv/b.apk - x86_64 false Permission denied",
                  "build/c.apk /srv/c.apk - universal true -",
                  "build/d.apk /srv/d.apk - armeabi-v7a false -",
              }));
    // White space around the array is allowed, and an empty array gives no results.
    EXPECT_TRUE(parse_upload_results(" [] ").empty());
}

TEST(UploadResultsInput, RefusesMalformedInputNamingTheFault)
{
    const std::string good = R"("local_path":"a","remote_path":"r","architecture":"x")";
    // Each expected text is a part of the failure message; members are named by their path, such
    // as [1].local_path for the second element.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "syntax error while parsing value"},
        {"[{]", "syntax error while parsing object key"},
        {R"({"results":[]})", "the top-level value must be an array, found an object"},
        {"null", "the top-level value must be an array, found null"},
        {R"([{)" + good + R"(}])", "missing member '[0].success'"},
        {R"([{)" + good + R"(,"success":true},{"success":true}])",
         "missing member '[1].local_path'"},
        {R"([{)" + good + R"(,"success":"yes"}])", "member '[0].success' must be a boolean"},
        {R"([{)" + good + R"(,"success":true,"success":false}])", "duplicate member '[0].success'"},
        {R"([{)" + good + R"(,"success":true,"error":5}])", "member '[0].error' must be a string"},
        {R"([{"local_path":null,"remote_path":"r","architecture":"x","success":true}])",
         "member '[0].local_path' must be a string, found null"},
        {R"([["a","r",null,"x",true,null,"more"]])", "'[0]' holds 7 values, at most 6 expected"},
        {R"([["a","r",null,"x"]])", "missing member '[0].success'"},
        {R"([42])", "'[0]' must be an object"},
    };
    for (const auto& [text, expected] : cases) {
        // Only a substring is checked, so the message may add context around it.
        const std::string failure = testing::failure_text([&] { parse_upload_results(text); });
        EXPECT_NE(failure.find(expected), std::string::npos) << text << "\n -> " << failure;
    }
}

}  // namespace
}  // namespace trovela
