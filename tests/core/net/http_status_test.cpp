#include "core/net/http_status.hpp"

#include <gtest/gtest.h>

namespace trovela::http {
namespace {

TEST(HttpStatus, NumberAndStandardReasonPhrase)
{
    EXPECT_EQ(status_text(100), "100 Continue");
    EXPECT_EQ(status_text(201), "201 Created");
    EXPECT_EQ(status_text(413), "413 Payload Too Large");
    EXPECT_EQ(status_text(429), "429 Too Many Requests");
    EXPECT_EQ(status_text(502), "502 Bad Gateway");
    EXPECT_EQ(status_text(511), "511 Network Authentication Required");
    EXPECT_EQ(status_text(299), "299");
    EXPECT_EQ(status_text(0), "0");
    EXPECT_EQ(reason_phrase(418), "I'm a teapot");
    EXPECT_EQ(reason_phrase(600), "");
}

}  // namespace
}  // namespace trovela::http
