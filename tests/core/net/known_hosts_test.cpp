// Which key types a known_hosts file records for a host.
#include "core/net/known_hosts.hpp"

#include <gtest/gtest.h>

namespace trovela {
namespace {

using Types = std::vector<std::string>;

TEST(KnownHosts, NameCarriesThePortUnlessItIs22)
{
    EXPECT_EQ(known_hosts_name("example.org", 22), "example.org");
    EXPECT_EQ(known_hosts_name("127.0.0.1", 2222), "[127.0.0.1]:2222");
}

TEST(KnownHosts, HashedEntriesMatchOnlyTheirName)
{
    const char* entry = "|1|AAECAwQFBgcICQoLDA0ODxAREhM=|zKYaAqmSav3Qxr2sffNqWFIcbe4=";
    EXPECT_TRUE(hashed_host_matches(entry, "[127.0.0.1]:2222"));
    EXPECT_FALSE(hashed_host_matches(entry, "[127.0.0.1]:2223"));
    EXPECT_FALSE(hashed_host_matches(entry, "127.0.0.1"));
    EXPECT_FALSE(hashed_host_matches("|1|not base64|x", "127.0.0.1"));
    EXPECT_FALSE(hashed_host_matches("|1|AAECAwQFBgcICQoLDA0ODxAREhM=", "127.0.0.1"));
}

TEST(KnownHosts, KeyTypesInFileOrderForPlainListedAndHashedEntries)
{
    const std::string content =
        "# comment\n"
        "\n"
        "other.org ssh-rsa AAAA1\n"
        "example.org,192.0.2.1 ecdsa-sha2-nistp256 AAAA2 comment here\n"
        "|1|AAECAwQFBgcICQoLDA0ODxAREhM=|bFDVYqbsfLlUB0fPAZemUYx8Gnc= ssh-ed25519 AAAA3\r\n"
        "example.org ecdsa-sha2-nistp256 AAAA4\n"
        "@cert-authority example.org ssh-rsa AAAA5\n"
        "*.org ssh-dss AAAA6\n"
        "[example.org]:2222 ssh-rsa AAAA7\n"
        "example.org\n";
    EXPECT_EQ(known_host_key_types(content, "example.org"),
              (Types{"ecdsa-sha2-nistp256", "ssh-ed25519"}));
    EXPECT_EQ(known_host_key_types(content, "192.0.2.1"), (Types{"ecdsa-sha2-nistp256"}));
    EXPECT_EQ(known_host_key_types(content, "[example.org]:2222"), (Types{"ssh-rsa"}));
    EXPECT_EQ(known_host_key_types(content, "unknown.org"), Types{});
}

}  // namespace
}  // namespace trovela
