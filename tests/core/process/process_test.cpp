/*
 * Tests how a build line becomes a ShellCommand on each platform and how ChildProcess runs it. It
 * checks that the environment is added to the inherited one, that both output streams are read
 * line by line as UTF-8 with "\n" endings, that an exit code or signal is reported, and that a
 * start failure is raised as Error. The run helper calls ChildProcess::start, then next_output
 * until it returns false, then wait, and every ChildProcess test goes through that order.
 */
#include "core/process/process.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>

#include "core/error.hpp"
#include "support/temp_dir.hpp"

namespace trovela {
namespace {

// Builds an expected ShellCommand for the Windows table; the name only makes the cases read by
// platform.
ShellCommand windows(std::string program, std::vector<std::string> arguments)
{
    return {std::move(program), std::move(arguments)};
}

TEST(ShellCommandFor, WindowsRunsLinesThroughCmdAndScriptsThroughPowershell)
{
    const std::vector<std::string> script_flags = {"-NoProfile", "-ExecutionPolicy", "Bypass",
                                                   "-File"};
    const auto script = [&](const std::string& line) {
        auto arguments = script_flags;
        arguments.push_back(line);
        return windows("powershell", arguments);
    };
    // Spaces and tabs around the line are trimmed. A whole line ending in ".ps1" runs as a script
    // through powershell -File, and "BUILD.PS1" shows that this match is case-sensitive. A line
    // that merely starts with powershell still goes through cmd /C.
    const struct {
        std::string line;
        ShellCommand expected;
    } cases[] = {
        {"flutter build apk --flavor prod",
         windows("cmd", {"/C", "flutter build apk --flavor prod"})},
        {"   PowerShell -Command Get-Date  ",
         windows("cmd", {"/C", "PowerShell -Command Get-Date"})},
        {"powershell ./deploy.ps1", windows("cmd", {"/C", "powershell ./deploy.ps1"})},
        {"build.ps1", script("build.ps1")},
        {"  scripts\\make installer.ps1\t", script("scripts\\make installer.ps1")},
        {"BUILD.PS1", windows("cmd", {"/C", "BUILD.PS1"})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell_command_for(c.line, Platform::windows), c.expected) << c.line;
    }
}

TEST(ShellCommandFor, PosixRunsLinesThroughShAndScriptsThroughPwsh)
{
    // On POSIX the trimmed line goes to /bin/sh -c, and a ".ps1" path goes to pwsh with the same
    // flags as on Windows.
    EXPECT_EQ(shell_command_for("  make -j8 && echo done ", Platform::posix),
              (ShellCommand{"/bin/sh", {"-c", "make -j8 && echo done"}}));
    EXPECT_EQ(
        shell_command_for("tools/build.ps1", Platform::posix),
        (ShellCommand{"pwsh",
                      {"-NoProfile", "-ExecutionPolicy", "Bypass", "-File", "tools/build.ps1"}}));
    EXPECT_EQ(shell_command_for("powershell -Command Get-Date", Platform::posix),
              (ShellCommand{"/bin/sh", {"-c", "powershell -Command Get-Date"}}));
}

struct Collected {
    std::string out;
    std::string err;
    std::string both;  // in the order the lines were taken
    ExitStatus status;
};

Collected run(const std::string& script, const EnvironmentAdditions& environment = {})
{
    ChildProcess child = ChildProcess::start({"/bin/sh", {"-c", script}}, environment);
    Collected collected;
    OutputLines lines;
    // Each call fills `lines` with the next text and the stream it came from. wait comes only
    // after the loop, so the child is reaped once its output has been read.
    while (child.next_output(lines)) {
        (lines.stream == OutputStream::out ? collected.out : collected.err) += lines.text;
        collected.both += lines.text;
    }
    collected.status = child.wait();
    return collected;
}

TEST(ChildProcess, ReadsBothStreamsLineByLine)
{
    const Collected c = run("printf 'a\\nb\\r\\nno break'; printf 'e1\\n' >&2");
    // "b\r\n" arrives as "b\n", and the last line, which has no line break, still arrives with a
    // "\n" added.
    EXPECT_EQ(c.out, "a\nb\nno break\n");
    EXPECT_EQ(c.err, "e1\n");
    EXPECT_EQ(c.status.code, 0);
}

TEST(ChildProcess, SkipsLinesThatAreNotUtf8)
{
    const Collected c =
        run("printf 'ok\\n\\351t\\351\\nmore than eight ascii bytes, then \\351\\n"
            "last \\342\\202\\254\\n'");
    // Each line holding a stray high byte is dropped whole, even after many valid ASCII bytes,
    // while the line with the valid three-byte "€" is kept.
    EXPECT_EQ(c.out, "ok\nlast €\n");
}

TEST(ChildProcess, LinesSplitAcrossReadsAreJudgedWhole)
{
    // Each pause makes the reader take what came so far: a "\r" whose "\n" is in the next
    // read, a character cut in two, an invalid byte in a line that ends in a later read.
    const Collected c =
        run("printf 'ab\\r'; sleep 0.2; printf '\\nc\\342\\202'; sleep 0.2; "
            "printf '\\254d\\nbad \\351'; sleep 0.2; printf 'x\\nok\\r\\n'");
    EXPECT_EQ(c.out, "ab\nc€d\nok\n");
}

TEST(ChildProcess, DrainsBothPipesSoAChildFillingOneDoesNotStall)
{
    // Far more than a pipe holds, first all on one stream, then all on the other.
    const Collected c =
        run("i=0; while [ $i -lt 3000 ]; do echo \"err line $i of some length\" >&2; i=$((i+1)); "
            "done; yes 'out line of some length' | head -n 50000");
    // The counts show nothing was lost on either stream. The start of `both` shows stderr was
    // delivered while stdout was still to come, so neither full pipe blocked the child.
    EXPECT_EQ(std::count(c.err.begin(), c.err.end(), '\n'), 3000);
    EXPECT_EQ(std::count(c.out.begin(), c.out.end(), '\n'), 50000);
    EXPECT_THAT(c.both, ::testing::StartsWith("err line 0 of some length\n"));
}

TEST(ChildProcess, ReportsExitCodeOrSignal)
{
    EXPECT_EQ(run("exit 7").status.code, 7);
    // The shell kills itself, so there is no exit code, only the signal, and success() is false.
    const ExitStatus killed = run("kill -TERM $$").status;
    EXPECT_FALSE(killed.code.has_value());
    EXPECT_EQ(killed.signal, SIGTERM);
    EXPECT_FALSE(killed.success());
}

TEST(ChildProcess, AddsEnvironmentToTheInheritedOne)
{
    // ScopedEnv sets a variable in this process for the test's span. The child inherits it unless
    // the additions name the same variable, in which case the added value wins.
    testing::ScopedEnv inherited("TROVELA_TEST_INHERITED", "kept");
    testing::ScopedEnv replaced("TROVELA_TEST_REPLACED", "old");
    const Collected c = run("echo \"$TROVELA_TEST_INHERITED $TROVELA_TEST_REPLACED $EXTRA\"",
                            {{"TROVELA_TEST_REPLACED", "new"}, {"EXTRA", "a b"}});
    EXPECT_EQ(c.out, "kept new a b\n");
}

TEST(ChildProcess, StartFailureCarriesTheSystemReason)
{
    try {
        ChildProcess::start({"/nonexistent/trovela-no-such-program", {}});
        FAIL() << "started a missing program";
    } catch (const Error& error) {
        // The message is the system's text for the error number alone.
        EXPECT_EQ(error.message(), "No such file or directory");
    }
}

}  // namespace
}  // namespace trovela
