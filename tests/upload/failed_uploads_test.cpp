/*
 * Checks that check_every_artifact_uploaded accepts an empty or all-successful list and otherwise
 * throws one Error whose only message counts the failures against the total, using the singular
 * "artifact" for a total of 1. It also accepts server results.
 */
#include "upload/failed_uploads.hpp"

#include <gtest/gtest.h>

#include "core/error.hpp"

namespace trovela {
namespace {

UploadResult result(bool success)
{
    UploadResult made;
    made.success = success;
    return made;
}

TEST(FailedUploads, AnyFailedArtifactFailsWithTheCount)
{
    EXPECT_NO_THROW(check_every_artifact_uploaded(std::vector<UploadResult>{}));
    EXPECT_NO_THROW(check_every_artifact_uploaded({result(true), result(true)}));
    const struct {
        std::vector<UploadResult> results;
        const char* message;
    } cases[] = {
        {{result(false)}, "Failed to upload 1 of 1 artifact"},
        {{result(true), result(false), result(false)}, "Failed to upload 2 of 3 artifacts"},
    };
    for (const auto& test : cases) {
        try {
            check_every_artifact_uploaded(test.results);
            ADD_FAILURE() << "no error for " << test.message;
        } catch (const Error& error) {
            EXPECT_EQ(error.chain(), std::vector<std::string>{test.message});
        }
    }
    ServerUploadResult failed;
    // A default-constructed ServerUploadResult counts as a failure.
    EXPECT_THROW(check_every_artifact_uploaded(std::vector<ServerUploadResult>{failed}), Error);
}

}  // namespace
}  // namespace trovela
