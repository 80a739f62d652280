/*
 * Checks the text that format_error_report produces. It prints "Error: " with the top message;
 * causes follow a blank line and "Caused by:", indented four spaces, and are numbered from 0 only
 * when there is more than one. wrapped() and with_context both put a new message on top of an
 * existing chain.
 */
#include "core/error.hpp"

#include <gtest/gtest.h>

namespace trovela {
namespace {

TEST(ErrorReport, TopMessageAlone)
{
    EXPECT_EQ(format_error_report(Error("Upload host is empty")), "Error: Upload host is empty\n");
}

TEST(ErrorReport, SingleCauseIsIndentedByFourSpaces)
{
    const Error error = Error("Failed to read config file: x.yaml", "No such file or directory");
    EXPECT_EQ(format_error_report(error),
              "Error: Failed to read config file: x.yaml\n\nCaused by:\n"
              "    No such file or directory\n");
}

TEST(ErrorReport, SeveralCausesAreNumberedOutermostFirst)
{
    // The new message becomes the top one and the old top message becomes cause 0.
    const Error error = Error("Failed to parse config YAML", "project: missing required key `name`")
                            .wrapped("Failed to load config from trovela.yaml");
    EXPECT_EQ(format_error_report(error),
              "Error: Failed to load config from trovela.yaml\n\nCaused by:\n"
              "    0: Failed to parse config YAML\n"
              "    1: project: missing required key `name`\n");
}

TEST(ErrorReport, MultiLineCausesContinueUnderTheirText)
{
    EXPECT_EQ(format_error_report(Error("top", "first\nsecond")),
              "Error: top\n\nCaused by:\n    first\n    second\n");
    const Error numbered = Error("middle", "a\nb").wrapped("top");
    // The prefix "    1: " is seven characters wide, so the continuation "b" is indented seven
    // spaces to sit under "a".
    EXPECT_EQ(format_error_report(numbered),
              "Error: top\n\nCaused by:\n    0: middle\n    1: a\n       b\n");
}

TEST(ErrorReport, IndexIsRightAlignedInFiveCharacters)
{
    Error error("cause 11");
    // The chain ends up with the top message plus causes 0 to 11, twelve causes in all, so
    // two-digit indices appear.
    for (int i = 10; i >= 0; --i) {
        error = error.wrapped("cause " + std::to_string(i));
    }
    error = error.wrapped("top");
    const std::string report = format_error_report(error);
    EXPECT_NE(report.find("\n    9: cause 9\n   10: cause 10\n   11: cause 11\n"),
              std::string::npos)
        << report;
}

TEST(WithContext, PushesANewTopMessage)
{
    try {
        // The Error thrown inside is rethrown with "outer" in front of its chain.
        with_context("outer", [] { throw Error("inner"); });
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), (std::vector<std::string>{"outer", "inner"}));
    }
    // When nothing throws, the callable's result is passed through.
    EXPECT_EQ(with_context("unused", [] { return 7; }), 7);
}

}  // namespace
}  // namespace trovela
