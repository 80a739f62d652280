// The command that the unknown-host error offers adds the key, even on a machine where
// ~/.ssh does not exist yet.
#include <gtest/gtest.h>

#include <cstdlib>

#include "upload/sftp_fixture.hpp"

namespace trovela {
namespace {

using namespace testing;  // the SFTP fixture and its helpers
namespace fs = std::filesystem;

// The command after "add it with: " in the host key error's cause.
std::string offered_command(const Error& error)
{
    const std::string cause = error.causes().empty() ? "" : error.causes().front();
    const std::string lead = "add it with: ";
    const size_t at = cause.find(lead);
    return at == std::string::npos ? "" : cause.substr(at + lead.size());
}

TEST_F(SftpUpload, UnknownHostHintWorksWithoutASshFolder)
{
    const std::string keyscan =
        "ssh-keyscan -p " + std::to_string(server->port()) + " 127.0.0.1 >> ~/.ssh/known_hosts";
    fs::remove(home.path() / ".ssh" / "known_hosts");
    EXPECT_EQ(offered_command(upload_error(settings())), keyscan);

    // A machine that never used ssh: the key lives elsewhere, and there is no ~/.ssh.
    SftpSettings config = settings();
    const fs::path moved_key = files.path() / "id_ed25519";
    fs::rename(key, moved_key);
    config.private_key = moved_key.string();
    fs::remove_all(home.path() / ".ssh");
    const std::string command = offered_command(upload_error(config));
    EXPECT_EQ(command, "mkdir -p -m 700 ~/.ssh && " + keyscan);

    // HOME is the test home, so the command works on it.
    ASSERT_EQ(std::system((command + " 2>/dev/null").c_str()), 0) << command;
    EXPECT_EQ(fs::status(home.path() / ".ssh").permissions(), fs::perms::owner_all);
    EXPECT_NO_THROW(upload_via_sftp(config, {}, {}));
}

}  // namespace
}  // namespace trovela
