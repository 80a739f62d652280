#include "stowline/version_sync.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.hpp"
#include "support/capture.hpp"
#include "support/stowline_stand_in.hpp"
#include "support/temp_dir.hpp"

namespace trovela {
namespace {

using testing::Reply;
using testing::ScopedChdir;
using testing::StowlineStandIn;
using testing::TempDir;

// Builds a Version; the build number is optional, so cases can mix versions with and without one.
Version v(std::uint32_t major, std::uint32_t minor, std::uint32_t patch,
          std::optional<std::uint32_t> build = std::nullopt)
{
    return Version{major, minor, patch, build};
}

// The table expects "ahead" whenever any single component of the remote is larger than the local
// one, whatever the higher components say. A local version without a build counts below a remote
// that has one, and a remote without a build is never ahead on that component alone.
TEST(RemoteIsAhead, ComparesEachComponentOnItsOwn)
{
    struct Case {
        Version local;
        Version remote;
        bool ahead;
    };
    const Case cases[] = {
        {v(1, 2, 3, 12), v(1, 2, 4, 10), true},   // patch
        {v(1, 2, 3, 12), v(1, 2, 3, 12), false},  // equal
        {v(1, 2, 3, 12), v(1, 2, 3, 13), true},   // build
        {v(1, 2, 3), v(1, 2, 3, 5), true},        // the local version has no build number
        {v(1, 2, 3, 5), v(1, 2, 3), false},
        {v(2, 0, 0, 9), v(1, 5, 0, 3), true},  // the local minor is smaller
        {v(1, 3, 0, 1), v(1, 2, 9, 9), true},  // patch and build, despite a larger minor
        {v(2, 0, 0, 1), v(1, 0, 0, 1), false},
        {v(0, 9, 9, 9), v(1, 0, 0, 0), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(remote_is_ahead(c.local, c.remote), c.ahead)
            << version_text(c.local) << " vs " << version_text(c.remote);
    }
}

// Body of a latest-release reply; versionString is "version+build", e.g. ("1.2.4", 10) gives
// "1.2.4+10".
std::string latest_body(std::string_view version, int build, std::string_view channel = "stable")
{
    return fmt::format(
        R"({{"version": "{}", "build": {}, "versionString": "{}+{}", "channel": "{}"}})", version,
        build, version, build, channel);
}

// Members are built in declaration order, so the temporary folder exists before ScopedChdir enters
// it and before folders point into it.
class Sync : public ::testing::Test {
protected:
    TempDir dir;
    ScopedChdir chdir{dir.path()};
    StowlineStandIn server;
    Config config;
    // Type definitions are looked up in these two folders; the custom-type test writes its
    // definition into user-types.
    TypeFolders folders{dir.path() / "user-types", dir.path() / "system-types"};

    // Every test starts with a configured Stowline section; failure cases remove parts of it to
    // reach the configuration errors.
    Sync()
    {
        config.project.name = "Demo App";
        config.project.bundle_id = "com.example.demo";
        StowlineConfig stowline;
        stowline.api_url = server.url();
        stowline.api_key = "secret-key";
        stowline.channel = "stable";
        config.stowline = stowline;
    }

    // Writes a three-line pubspec.yaml whose version line holds `version`; the expected file after
    // a sync is built the same way.
    void pubspec(std::string_view version)
    {
        dir.write("pubspec.yaml", fmt::format("name: demo\nversion: {}\nflutter:\n", version));
    }

    // The output and the error chain (" | " between messages) of one sync.
    std::pair<std::string, std::string> sync(bool bump, std::optional<std::string> channel = {})
    {
        return testing::captured_outcome([&] {
            sync_version(config, SyncRequest{std::move(channel), bump, false}, folders);
        });
    }
};

// Both a 404 and a 200 reply without a version count as "no remote releases": with bump the local
// build goes up by one (7 to 8), without it the file stays. When the remote is ahead its version
// is written, and bump adds one to the remote build (10 to 11). When they are equal, bump adds one
// to the local build (12 to 13).
TEST_F(Sync, WritesTheRemoteVersionOrBumpsTheLocalOne)
{
    struct Case {
        // Absent means the server answers 404 with a NOT_FOUND error body.
        std::optional<Reply> latest;  // absent: 404
        std::string local;
        bool bump;
        std::string written;
        std::string output;
    };
    const std::string fetching = "→ Fetching latest version from Stowline...\n";
    const std::string none = "  ⚠ No remote releases found\n";
    const std::vector<Case> cases = {
        {std::nullopt, "1.2.3+7", true, "1.2.3+8",
         fetching + none + "  ✓ Bumped: 1.2.3+7 → 1.2.3+8\n"},
        {std::nullopt, "1.2.3+7", false, "1.2.3+7", fetching + none},
        {Reply::json(200, R"({"message": "No releases yet"})"), "1.2.3+7", true, "1.2.3+8",
         fetching + none + "  ✓ Bumped: 1.2.3+7 → 1.2.3+8\n"},
        {Reply::json(200, latest_body("1.2.4", 10)), "1.2.3+12", false, "1.2.4+10",
         fetching + "  → Remote: 1.2.4+10 (stable)\n  → Local:  1.2.3+12\n"
                    "  ✓ Synced: 1.2.3+12 → 1.2.4+10\n"},
        {Reply::json(200, latest_body("1.2.4", 10)), "1.2.3+12", true, "1.2.4+11",
         fetching + "  → Remote: 1.2.4+10 (stable)\n  → Local:  1.2.3+12\n"
                    "  ✓ Synced: 1.2.3+12 → 1.2.4+11\n"},
        {Reply::json(200, latest_body("1.2.3", 12, "beta")), "1.2.3+12", false, "1.2.3+12",
         fetching + "  → Remote: 1.2.3+12 (beta)\n  → Local:  1.2.3+12\n"
                    "  ✓ Local version is up to date\n"},
        {Reply::json(200, latest_body("1.2.3", 12)), "1.2.3+12", true, "1.2.3+13",
         fetching + "  → Remote: 1.2.3+12 (stable)\n  → Local:  1.2.3+12\n"
                    "  ✓ Bumped: 1.2.3+12 → 1.2.3+13\n"},
    };
    // One fixture serves all cases, so each case rewrites pubspec.yaml and the reply before
    // syncing.
    for (const Case& c : cases) {
        pubspec(c.local);
        if (c.latest) {
            server.set_latest(*c.latest);
        } else {
            server.set_latest(Reply::json(404, testing::api_error_body("NOT_FOUND", "none")));
        }
        const auto [out, error] = sync(c.bump);
        EXPECT_EQ(error, "") << c.output;
        EXPECT_EQ(out, c.output);
        EXPECT_EQ(dir.read("pubspec.yaml"),
                  fmt::format("name: demo\nversion: {}\nflutter:\n", c.written))
            << c.output;
    }
}

// Two syncs share one server, so the recorded requests show both targets in order.
TEST_F(Sync, AsksForTheChannelAndTheBundleIdEncoded)
{
    pubspec("1.0.0+1");
    server.set_latest(Reply::json(200, latest_body("1.0.0", 1, "nightly")));
    // With the bundle id removed the request path uses the project name, percent-encoded ("Demo
    // App" becomes "Demo%20App").
    config.project.bundle_id.reset();
    EXPECT_EQ(sync(false).second, "");
    // A channel given in the request replaces the configured "stable" and is encoded too.
    EXPECT_EQ(sync(false, "beta 2").second, "");
    const std::vector<testing::RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/api/check/Demo%20App/latest?channel=stable");
    EXPECT_EQ(requests[1].target, "/api/check/Demo%20App/latest?channel=beta%202");
    EXPECT_EQ(requests[1].header("X-API-Key"), "secret-key");
}

// Every failure must leave pubspec.yaml as written here; the errors are matched by prefix only,
// since the tail of each chain is not checked.
TEST_F(Sync, FailuresEndTheCommandWithoutWriting)
{
    pubspec("1.2.3+7");
    struct Case {
        Reply latest;
        std::string error;
    };
    // Cases cover an API error body, a non-JSON error page, unparsable JSON, a negative build and
    // a remote version whose combined text '1.2.3+4+5' is not a valid version.
    const std::vector<Case> cases = {
        {Reply::json(500, testing::api_error_body("DB", "Database down")),
         "API error: DB - Database down"},
        {Reply::text(503, "<html>busy</html>", "text/html"),
         "API error with status 503 Service Unavailable: <html>busy</html>"},
        {Reply::json(200, "garbage"), "Failed to parse latest version response | parse error"},
        {Reply::json(200,
                     R"({"version": "1.0.0", "build": -1, "versionString": "", "channel": ""})"),
         "Failed to parse latest version response | member 'build' must be an unsigned integer, "
         "found the number -1"},
        {Reply::json(200, latest_body("1.2.3+4", 5)),
         "Invalid version format: '1.2.3+4+5'. Expected: X.Y.Z or X.Y.Z+B"},
    };
    for (const Case& c : cases) {
        server.set_latest(c.latest);
        const std::string error = sync(true).second;
        EXPECT_TRUE(error.starts_with(c.error)) << error;
        EXPECT_EQ(dir.read("pubspec.yaml"), "name: demo\nversion: 1.2.3+7\nflutter:\n");
    }

    // With the server stopped the request itself fails, which is a different error from an error
    // reply.
    server.server().stop();
    EXPECT_TRUE(sync(true).second.starts_with("Failed to fetch latest version | "));

    // The order matters: the empty key is checked while the stowline section still exists, and
    // removing the section comes last.
    config.stowline->api_key = "";
    EXPECT_EQ(sync(true).second,
              "Stowline API key is not configured. Add api_key to stowline section in "
              "trovela.yaml or trovela.local.yaml");
    config.stowline.reset();
    EXPECT_EQ(sync(true).second, "Stowline not configured. Add 'stowline' section to trovela.yaml");
}

// Cargo.toml holds only X.Y.Z, so a remote that differs only by its build (1.2.3+5) reports a sync
// but leaves the file unchanged. A remote 1.3.0+1 is written as "1.3.0".
TEST_F(Sync, CargoProjectsKeepTheirOwnFormat)
{
    config.project.type = "cargo";
    dir.write("Cargo.toml", "[package]\nname = \"demo\"\nversion = \"1.2.3\"\n");
    server.set_latest(Reply::json(200, latest_body("1.2.3", 5)));
    const auto [out, error] = sync(false);
    EXPECT_EQ(error, "");
    EXPECT_NE(out.find("  → Local:  1.2.3\n  ✓ Synced: 1.2.3 → 1.2.3+5\n"), std::string::npos)
        << out;
    EXPECT_EQ(dir.read("Cargo.toml"), "[package]\nname = \"demo\"\nversion = \"1.2.3\"\n");

    server.set_latest(Reply::json(200, latest_body("1.3.0", 1)));
    EXPECT_EQ(sync(false).second, "");
    EXPECT_EQ(dir.read("Cargo.toml"), "[package]\nname = \"demo\"\nversion = \"1.3.0\"\n");
}

// The custom type's definition decides which files hold the version: VERSION and about.txt are
// both rewritten, and pubspec.yaml, not named by the type, stays as it is. Bump turns remote
// 2.1.0+1 into 2.1.0+2.
TEST_F(Sync, WritesThroughTheProjectTypeDefinition)
{
    config.project.type = "custom";
    dir.write("user-types/custom.json", R"json({
      "name": "custom", "display_name": "Custom",
      "version_files": {
        "primary": {"path": "VERSION", "read_pattern": "^(?<version>\\S+)$",
                    "write_template": "{version}"},
        "secondary": [{"path": "about.txt", "read_pattern": "v(?<version>\\S+)",
                       "write_template": "v{version}"}]}})json");
    dir.write("VERSION", "2.0.0+3\n");
    dir.write("about.txt", "Demo v2.0.0+3\n");
    dir.write("pubspec.yaml", "name: untouched\nversion: 9.9.9+9\n");
    server.set_latest(Reply::json(200, latest_body("2.1.0", 1)));
    const auto [out, error] = sync(true);
    EXPECT_EQ(error, "");
    EXPECT_EQ(dir.read("VERSION"), "2.1.0+2\n");
    EXPECT_EQ(dir.read("about.txt"), "Demo v2.1.0+2\n");
    EXPECT_EQ(dir.read("pubspec.yaml"), "name: untouched\nversion: 9.9.9+9\n");
    EXPECT_NE(out.find("  ✓ Synced: 2.0.0+3 → 2.1.0+2\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace trovela
