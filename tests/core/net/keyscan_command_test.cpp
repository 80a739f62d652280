// The command offered to record a server's host key, in each platform's shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/net/ssh_host_key.hpp"

namespace trovela {
namespace {

namespace fs = std::filesystem;

TEST(KeyscanCommand, FitsThePlatformsShellAndMakesAMissingFolder)
{
    // A user folder with a space, as Windows gives them.
    const fs::path file = fs::path("Users") / "Jo Doe" / ".ssh" / "known_hosts";
    const std::string folder = file.parent_path().string();
    struct Case {
        const char* host;
        std::uint16_t port;
        bool folder_exists;
        Platform platform;
        std::string command;
    };
    const Case cases[] = {
        {"example.org", 22, true, Platform::posix, "ssh-keyscan example.org >> ~/.ssh/known_hosts"},
        {"127.0.0.1", 2222, false, Platform::posix,
         "mkdir -p -m 700 ~/.ssh && ssh-keyscan -p 2222 127.0.0.1 >> ~/.ssh/known_hosts"},
        {"a b", 22, true, Platform::posix, "ssh-keyscan 'a b' >> ~/.ssh/known_hosts"},
        {"example.org", 22, true, Platform::windows,
         "ssh-keyscan example.org >> \"" + file.string() + "\""},
        {"127.0.0.1", 2222, false, Platform::windows,
         "mkdir \"" + folder + "\" && ssh-keyscan -p 2222 127.0.0.1 >> \"" + file.string() + "\""},
        {"a&b", 22, true, Platform::windows, "ssh-keyscan \"a&b\" >> \"" + file.string() + "\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keyscan_command(c.host, c.port, file, c.folder_exists, c.platform), c.command)
            << c.host;
    }
}

}  // namespace
}  // namespace trovela
