/*
 * Checks that check_dangerous_commands refuses a command list by naming the first command that
 * holds a dangerous fragment, together with that fragment, and lets harmless lists pass without a
 * message.
 */
#include "config/command_guard.hpp"

#include <gtest/gtest.h>

#include "core/error.hpp"
#include "support/capture.hpp"

namespace trovela {
namespace {

// The refusal text, or an empty string when the check does not fail.
std::string refusal(const std::vector<std::string>& commands)
{
    return testing::failure_message([&] { check_dangerous_commands(commands); });
}

TEST(CommandGuard, RefusesTheFirstDangerousCommandWithItsFirstFragment)
{
    struct Case {
        std::vector<std::string> commands;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{}, ""},
        {{"flutter build apk", "rm -rf ./build"}, ""},
        {{"RM -RF /tmp"}, ""},
        {{"rm -rf /tmp/out"},
         "Potentially dangerous command detected: 'rm -rf /tmp/out' contains 'rm -rf /'"},
        {{"rm -rf /*"}, "Potentially dangerous command detected: 'rm -rf /*' contains 'rm -rf /'"},
        {{"echo x > /dev/sda1"},
         "Potentially dangerous command detected: 'echo x > /dev/sda1' contains '> /dev/sda'"},
        {{"echo ok", "dd if=/dev/zero of=x", "mkfs.ext4 y"},
         "Potentially dangerous command detected: 'dd if=/dev/zero of=x' contains 'dd if=/dev/'"},
        {{":(){:|:&};:"},
         "Potentially dangerous command detected: ':(){:|:&};:' contains ':(){:|:&};:'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusal(c.commands), c.expected) << (c.commands.empty() ? "" : c.commands.back());
    }
}

}  // namespace
}  // namespace trovela
