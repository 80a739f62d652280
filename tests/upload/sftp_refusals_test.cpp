// What a server refuses, and what the error then says: no algorithm in common, an RSA key
// signed the old way, a second channel on one connection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <libssh2.h>

#include "support/server_process.hpp"
#include "upload/sftp_fixture.hpp"

namespace trovela {
namespace {

using namespace testing;
using ::testing::HasSubstr;

TEST_F(SftpUpload, NoCommonCipherNamesBothOffers)
{
    SshdOptions options;
    options.extra_config = "Ciphers aes128-cbc,3des-cbc\n";
    start_server(options);
    const Error error = upload_error(settings());
    EXPECT_EQ(error.message(), "SSH handshake failed");
    EXPECT_THAT(
        error.causes(),
        ::testing::ElementsAre(
            "The server offers no cipher this program accepts: the server offers aes128-cbc, "
            "3des-cbc; this program offers aes128-ctr, aes192-ctr, aes256-ctr"));
}

TEST_F(SftpUpload, RefusedRsaKeyExplainsTheSha1Signature)
{
    if (libssh2_version(0x010b00) != nullptr) {
        GTEST_SKIP() << "this libssh2 signs RSA keys with SHA-2";
    }
    const fs::path rsa = files.path() / "id_rsa";
    run_checked({"ssh-keygen", "-q", "-t", "rsa", "-b", "2048", "-N", "", "-f", rsa.string()});
    server->authorize(read_whole_file(rsa.string() + ".pub"));
    SftpSettings config = settings();
    config.private_key = rsa.string();
    for (const bool with_public_file : {true, false}) {
        SCOPED_TRACE(with_public_file ? "told by the .pub file" : "told by the key itself");
        if (!with_public_file) {
            fs::remove(rsa.string() + ".pub");
        }
        const Error error = upload_error(config);
        EXPECT_THAT(error.causes().at(0),
                    HasSubstr("The key is an RSA key, which this program can only "
                              "sign with SHA-1 (ssh-rsa): OpenSSH 8.8 and later "
                              "refuse that by default."));
    }
    // An ed25519 key that is refused gets no such words.
    make_key_pair(files.path() / "stranger");
    config.private_key = (files.path() / "stranger").string();
    EXPECT_THAT(upload_error(config).causes().at(0), ::testing::Not(HasSubstr("RSA")));
}

// A server that allows one channel per connection still gets the older file replaced, by
// SFTP's own rename after moving the older file aside.
TEST_F(SftpUpload, ReplacesAnOlderFileWhenASecondChannelIsRefused)
{
    SshdOptions options;
    options.extra_config = "MaxSessions 1\n";
    options.log_sftp_requests = true;
    start_server(options);
    std::ofstream(server->root() / "app.apk") << "old";
    const std::size_t mark = server->log().size();
    const auto results = upload_via_sftp(settings(), {{local("app.apk", "new"), "app.apk"}}, {});
    ASSERT_TRUE(results.at(0).success) << results[0].error.value_or("");
    EXPECT_EQ(remote("app.apk"), "new");
    EXPECT_EQ(remote_names(), std::set<std::string>{"app.apk"});
    const std::string log = log_since(*server, mark);
    EXPECT_THAT(log, HasSubstr("\nrename old"));
    EXPECT_THAT(log, ::testing::Not(HasSubstr("posix-rename")));
}

}  // namespace
}  // namespace trovela
