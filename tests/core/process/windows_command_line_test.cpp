#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/process/process.hpp"

namespace trovela {
namespace {

// The cases follow how the C runtime splits a command line: backslashes are literal unless
// they come before a double quote, and a double quote inside an argument is escaped.
TEST(WindowsCommandLine, QuotesEachArgumentAsTheCRuntimeParsesItBack)
{
    const struct {
        ShellCommand command;
        std::string expected;
    } cases[] = {
        {{"cmd", {"/C", "flutter build apk --flavor prod"}},
         R"(cmd /C "flutter build apk --flavor prod")"},
        {{"cmd", {"/C", "make"}}, "cmd /C make"},
        {{"powershell",
          {"-NoProfile", "-ExecutionPolicy", "Bypass", "-File", R"(scripts\make installer.ps1)"}},
         R"(powershell -NoProfile -ExecutionPolicy Bypass -File "scripts\make installer.ps1")"},
        {{"cmd", {"/C", R"(echo "quoted")"}}, R"(cmd /C "echo \"quoted\"")"},
        {{"cmd", {"/C", R"(copy a\b c\)"}}, R"(cmd /C "copy a\b c\\")"},
        {{"cmd", {"/C", R"(a\"b c)"}}, R"(cmd /C "a\\\"b c")"},
        {{"cmd", {"/C", R"(C:\tools\\x)"}}, R"(cmd /C C:\tools\\x)"},
        {{"cmd", {"/C", ""}}, R"(cmd /C "")"},
        {{"cmd", {"/C", "a\tb"}}, "cmd /C \"a\tb\""},
        {{"cmd", {"/C", "gradlew.bat assembleRelease\n"}},
         "cmd /C \"gradlew.bat assembleRelease\n\""},
        {{R"(C:\Program Files\PowerShell\pwsh.exe)", {"-File", "b.ps1"}},
         R"("C:\Program Files\PowerShell\pwsh.exe" -File b.ps1)"},
        {{"cmd", {"/C", "echo \xC3\xA9t\xC3\xA9"}}, "cmd /C \"echo \xC3\xA9t\xC3\xA9\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(windows_command_line(c.command), c.expected) << c.expected;
    }
}

TEST(WindowsCommandLine, BuildLinesReachTheInterpreterAsOneArgument)
{
    EXPECT_EQ(windows_command_line(shell_command_for("  flutter build apk  ", Platform::windows)),
              R"(cmd /C "flutter build apk")");
    EXPECT_EQ(
        windows_command_line(shell_command_for(R"(tools\sign release.ps1)", Platform::windows)),
        R"(powershell -NoProfile -ExecutionPolicy Bypass -File "tools\sign release.ps1")");
}

}  // namespace
}  // namespace trovela
