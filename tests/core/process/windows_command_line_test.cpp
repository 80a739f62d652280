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
        {{"tool", {"/C", "flutter build apk --flavor prod"}},
         R"(tool /C "flutter build apk --flavor prod")"},
        {{"tool", {"/C", "make"}}, "tool /C make"},
        {{"powershell",
          {"-NoProfile", "-ExecutionPolicy", "Bypass", "-File", R"(scripts\make installer.ps1)"}},
         R"(powershell -NoProfile -ExecutionPolicy Bypass -File "scripts\make installer.ps1")"},
        {{"tool", {"/C", R"(echo "quoted")"}}, R"(tool /C "echo \"quoted\"")"},
        {{"tool", {"/C", R"(copy a\b c\)"}}, R"(tool /C "copy a\b c\\")"},
        {{"tool", {"/C", R"(a\"b c)"}}, R"(tool /C "a\\\"b c")"},
        {{"tool", {"/C", R"(C:\tools\\x)"}}, R"(tool /C C:\tools\\x)"},
        {{"tool", {"/C", ""}}, R"(tool /C "")"},
        {{"tool", {"/C", "a\tb"}}, "tool /C \"a\tb\""},
        {{"tool", {"/C", "gradlew.bat assembleRelease\n"}},
         "tool /C \"gradlew.bat assembleRelease\n\""},
        {{R"(C:\Program Files\PowerShell\pwsh.exe)", {"-File", "b.ps1"}},
         R"("C:\Program Files\PowerShell\pwsh.exe" -File b.ps1)"},
        {{"tool", {"/C", "echo \xC3\xA9t\xC3\xA9"}}, "tool /C \"echo \xC3\xA9t\xC3\xA9\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(windows_command_line(c.command), c.expected) << c.expected;
    }
}

// cmd takes the rest of its command line itself; with /S it drops the outer quotes only, so
// quotes in the line (a program under "Program Files") reach it as written.
TEST(WindowsCommandLine, CmdGetsTheLineExactlyAsWritten)
{
    const struct {
        std::string line;
        std::string expected;
    } cases[] = {
        {"make", R"(cmd /S /C "make")"},
        {R"(echo "a b")", R"(cmd /S /C "echo "a b"")"},
        {R"("C:\Program Files (x86)\Inno Setup 6\ISCC.exe" installer\setup.iss)",
         R"(cmd /S /C ""C:\Program Files (x86)\Inno Setup 6\ISCC.exe" installer\setup.iss")"},
        {R"(copy a\b c\)", R"(cmd /S /C "copy a\b c\")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(windows_command_line({"cmd", {"/C", c.line}}), c.expected) << c.line;
    }
}

TEST(WindowsCommandLine, BuildLinesReachTheInterpreterAsOneArgument)
{
    EXPECT_EQ(windows_command_line(shell_command_for("  flutter build apk  ", Platform::windows)),
              R"(cmd /S /C "flutter build apk")");
    EXPECT_EQ(
        windows_command_line(shell_command_for(R"(tools\sign release.ps1)", Platform::windows)),
        R"(powershell -NoProfile -ExecutionPolicy Bypass -File "tools\sign release.ps1")");
}

}  // namespace
}  // namespace trovela
