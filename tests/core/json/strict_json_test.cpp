#include "core/json/strict_json.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "core/error.hpp"
#include "support/capture.hpp"

namespace trovela {
namespace {

TEST(StrictJson, RefusesDuplicateMembersAndNamesTheirPath)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"a": 1, "a": 2})", "duplicate member 'a'"},
        {R"({"a": {"b": [1, {"c": 1, "c": 2}]}})", "duplicate member 'a.b[1].c'"},
        {R"([{"x": 1}, {"y": 1, "y": 1}])", "[1].y"},
        {R"({"a": 1, "b": {"a": 1}})", ""},
        {R"({"a": 1} x)", "syntax error"},
        {"", "syntax error"},
        {R"({"a": tru})", "invalid literal"},
    };
    for (const auto& [text, expected] : cases) {
        const std::string message =
            testing::failure_message([&] { (void)parse_strict_json(text); });
        if (expected.empty()) {
            EXPECT_EQ(message, "") << text;
        } else {
            EXPECT_NE(message.find(expected), std::string::npos) << text << " -> " << message;
        }
    }
    EXPECT_EQ(testing::failure_message([] {
                  (void)parse_strict_json(R"({"a": 1} x)");
              }).find("[json.exception"),
              std::string::npos);
    EXPECT_EQ(parse_strict_json(R"( {"a": [1, "x", null, {"b": true}]} )"),
              nlohmann::json::parse(R"({"a": [1, "x", null, {"b": true}]})"));
}

TEST(StrictJson, ReadsMembersWithExactTypes)
{
    const nlohmann::json value = parse_strict_json(R"({
        "s": "text", "n": null, "b": true, "u": 4294967295, "big": 4294967296,
        "neg": -1, "frac": 1.5, "whole_float": 1.0, "huge": 18446744073709551616,
        "num": -2.5, "obj": {"inner": 5}, "arr": [1, 2]})");
    const JsonRecord record(value, "cfg");

    EXPECT_EQ(record.required_string("s"), "text");
    EXPECT_EQ(record.optional_string("n"), std::nullopt);
    EXPECT_EQ(record.optional_string("absent"), std::nullopt);
    EXPECT_EQ(record.string_or("absent", "fallback"), "fallback");
    EXPECT_TRUE(record.required_bool("b"));
    EXPECT_EQ(record.bool_or("absent", true), true);
    EXPECT_EQ(record.required_unsigned("u", 4294967295u), 4294967295u);
    EXPECT_EQ(record.required_unsigned("big"), 4294967296u);
    EXPECT_EQ(record.required_number("num"), -2.5);
    EXPECT_EQ(record.required_record("obj").required_unsigned("inner"), 5u);
    EXPECT_EQ(record.required_array("arr").size(), 2u);
    EXPECT_EQ(record.optional_record("n"), std::nullopt);

    const std::vector<std::pair<std::function<void()>, std::string>> failures = {
        {[&] { (void)record.required_string("absent"); }, "missing member 'cfg.absent'"},
        {[&] { (void)record.required_string("n"); }, "member 'cfg.n' must be a string, found null"},
        {[&] { (void)record.string_or("n", "x"); }, "member 'cfg.n' must be a string, found null"},
        {[&] { (void)record.bool_or("n", false); }, "member 'cfg.n' must be a boolean, found null"},
        {[&] { (void)record.required_bool("s"); },
         "member 'cfg.s' must be a boolean, found a string"},
        {[&] { (void)record.required_unsigned("big", 4294967295u); },
         "member 'cfg.big' must be at most 4294967295, found 4294967296"},
        {[&] { (void)record.required_unsigned("neg"); },
         "member 'cfg.neg' must be an unsigned integer, found the number -1"},
        {[&] { (void)record.required_unsigned("frac"); },
         "member 'cfg.frac' must be an unsigned integer, found the number 1.5"},
        {[&] { (void)record.required_unsigned("whole_float"); },
         "member 'cfg.whole_float' must be an unsigned integer, found the number 1.0"},
        {[&] { (void)record.required_unsigned("huge"); },
         "member 'cfg.huge' must be at most 18446744073709551615, found 1.8446744073709552e+19"},
        {[&] { (void)record.required_number("s"); },
         "member 'cfg.s' must be a number, found a string"},
        {[&] { (void)record.required_record("arr"); },
         "'cfg.arr' must be an object, found an array"},
        {[&] { (void)record.required_array("obj"); },
         "member 'cfg.obj' must be an array, found an object"},
        {[&] { (void)JsonRecord(nlohmann::json(3)); },
         "the top-level value must be an object, found the number 3"},
    };
    for (const auto& [action, expected] : failures) {
        EXPECT_EQ(testing::failure_message(action), expected);
    }
}

TEST(StrictJson, ReadsRecordsInPositionalForm)
{
    const std::vector<std::string_view> order = {"id", "name", "note"};
    const nlohmann::json positional = parse_strict_json(R"([7, "seven"])");
    const JsonRecord record(positional, "", order);
    EXPECT_EQ(record.required_unsigned("id"), 7u);
    EXPECT_EQ(record.required_string("name"), "seven");
    EXPECT_EQ(record.optional_string("note"), std::nullopt);
    EXPECT_EQ(testing::failure_message(
                  [&] { (void)JsonRecord(parse_strict_json("[1, 2, 3, 4]"), "r", order); }),
              "'r' holds 4 values, at most 3 expected");
    // Without an order, an array is no record.
    EXPECT_EQ(testing::failure_message([&] { (void)JsonRecord(positional, "r"); }),
              "'r' must be an object, found an array");
}

}  // namespace
}  // namespace trovela
