// `trovela build -f FLAVOR` run as a user would, with small POSIX commands.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "interactive/yaml_writer.hpp"
#include "support/e2e_project.hpp"

namespace trovela {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::RunOptions;
using testing::RunResult;

// Quoted, so that commands and values reach trovela exactly as written here.
std::string yaml_quoted(const std::string& text)
{
    return yaml_out::quoted(text, yaml_out::ScalarStyle::single_quoted);
}

struct Flavor {
    Flavor(std::string key, std::vector<std::string> commands,
           std::vector<std::pair<std::string, std::string>> env = {}, std::string display_name = {})
        : key(std::move(key)),
          commands(std::move(commands)),
          env(std::move(env)),
          display_name(std::move(display_name))
    {
    }

    std::string key;
    std::vector<std::string> commands;
    std::vector<std::pair<std::string, std::string>> env;
    std::string display_name;
};

class BuildCommandTest : public ::testing::Test {
protected:
    void write_config(const std::vector<Flavor>& flavors)
    {
        std::string yaml = "project:\n  name: demo\nflavors:\n";
        for (const auto& flavor : flavors) {
            yaml += "  " + flavor.key + ":\n";
            if (!flavor.display_name.empty()) {
                yaml += "    display_name: " + yaml_quoted(flavor.display_name) + "\n";
            }
            yaml += "    output_paths: []\n";
            yaml += flavor.commands.empty() ? "    build_commands: []\n" : "    build_commands:\n";
            for (const auto& command : flavor.commands) {
                yaml += "      - " + yaml_quoted(command) + "\n";
            }
            if (!flavor.env.empty()) {
                yaml += "    env:\n";
                for (const auto& [name, value] : flavor.env) {
                    yaml += "      " + name + ": " + yaml_quoted(value) + "\n";
                }
            }
        }
        m_project.write("trovela.yaml", yaml);
    }

    RunResult build(const std::string& flavor, RunOptions options = {})
    {
        return m_project.run_with({"build", "-f", flavor}, std::move(options));
    }

    bool exists(const std::string& name) const { return m_project.exists(name); }

    testing::E2eProject m_project;
};

// The completion line's time varies; everything else is exact. A time that is not one
// decimal followed by "s" is left as it is, so the comparison fails.
std::string with_fixed_time(const std::string& out)
{
    const std::string label = "Build completed in ";
    const size_t start = out.find(label);
    if (start == std::string::npos) {
        return out;
    }
    const size_t digits = start + label.size();
    size_t pos = digits;
    while (pos < out.size() && std::isdigit(static_cast<unsigned char>(out[pos]))) {
        ++pos;
    }
    const bool one_decimal =
        pos > digits && out.compare(pos, 1, ".") == 0 && pos + 2 < out.size() &&
        std::isdigit(static_cast<unsigned char>(out[pos + 1])) && out[pos + 2] == 's';
    if (!one_decimal) {
        return out;
    }
    return out.substr(0, digits) + "T" + out.substr(pos + 3);
}

TEST_F(BuildCommandTest, RunsCommandsInOrderWithNumberedStepLines)
{
    write_config(
        {{"prod",
          {"echo one >> order.txt", "  echo two >> order.txt  ", "echo three >> order.txt"},
          {},
          "Production"}});
    const RunResult result = build("prod");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(with_fixed_time(result.out),
              "\n"
              "→ Building flavor: Production\n"
              "  ▸ [1/3] echo one >> order.txt\n"
              "  ▸ [2/3]   echo two >> order.txt  \n"
              "  ▸ [3/3] echo three >> order.txt\n"
              "  ✓ Build completed in T\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(m_project.read("order.txt"), "one\ntwo\nthree\n");
}

TEST_F(BuildCommandTest, FlavorEnvironmentIsListedAndReachesTheChildBesideTheInheritedOne)
{
    write_config({{"dev",
                   {R"(printf '%s|%s|%s' "$GREETING" "$PLACE" "$INHERITED" > env.txt)"},
                   {{"GREETING", "hello world"}, {"PLACE", "here"}}}});
    RunOptions options;
    options.env = {{"INHERITED", "from parent"}, {"PLACE", "overridden"}};
    const RunResult result = build("dev", options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("  ▸ [1/1] printf '%s|%s|%s' \"$GREETING\" \"$PLACE\" "
                                      "\"$INHERITED\" > env.txt\n"
                                      "    env GREETING=hello world\n"
                                      "    env PLACE=here\n"
                                      "  ✓ Build completed in "));
    EXPECT_EQ(m_project.read("env.txt"), "hello world|here|from parent");
}

TEST_F(BuildCommandTest, EnvValuesTakenFromTheEnvironmentAreShownMasked)
{
    write_config({{"dev",
                   {R"(printf '%s|%s' "$KEYSTORE_PASSWORD" "$MODE" > env.txt)"},
                   {{"KEYSTORE_PASSWORD", "${TROVELA_T_KEYSTORE}"}, {"MODE", "release"}}}});
    RunOptions options;
    options.env = {{"TROVELA_T_KEYSTORE", "p@ss #1"}};
    const RunResult result = build("dev", options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("    env KEYSTORE_PASSWORD=***\n    env MODE=release\n"));
    EXPECT_THAT(result.out + result.err, Not(HasSubstr("p@ss")));
    EXPECT_EQ(m_project.read("env.txt"), "p@ss #1|release");
}

TEST_F(BuildCommandTest, FailingCommandShowsAllCollectedOutputAndStopsTheBuild)
{
    write_config({{"prod",
                   {"echo first-a; echo first-b",
                    "echo second-a; sleep 0.3; echo second-b >&2; exit 1", "touch third-ran"}}});
    const RunResult result = build("prod");
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.out, HasSubstr("  ▸ [2/3] echo second-a"));
    EXPECT_THAT(result.out, Not(HasSubstr("[3/3]")));
    EXPECT_THAT(result.out, Not(HasSubstr("Build completed")));
    EXPECT_EQ(result.err,
              "\n"
              "Build output:\n"
              "first-a\n"
              "first-b\n"
              "\n"
              "second-a\n"
              "second-b\n"
              "\n"
              "\n"
              "Error: Build failed. See output above for details.\n"
              "\n"
              "Caused by:\n"
              "    0: Command 2 of 3 failed: echo second-a; sleep 0.3; echo second-b >&2; exit 1\n"
              "    1: exit status 1\n");
    EXPECT_FALSE(exists("third-ran"));
}

TEST_F(BuildCommandTest, OutputOfASuccessfulBuildIsNotShown)
{
    write_config({{"quiet", {"echo only-on-stderr >&2", "echo on-stdout"}}});
    const RunResult result = build("quiet");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(with_fixed_time(result.out),
              "\n→ Building flavor: quiet\n"
              "  ▸ [1/2] echo only-on-stderr >&2\n"
              "  ▸ [2/2] echo on-stdout\n"
              "  ✓ Build completed in T\n");
}

TEST_F(BuildCommandTest, CollectedOutputDropsInvalidUtf8LinesAndKeepsLongLinesWhole)
{
    const std::string long_line(100, 'x');
    write_config({{"mixed",
                   {"printf 'good-1\\n\\377\\376 latin-1 text\\ncrlf line\\r\\n'",
                    "printf '" + long_line + "\\nno final line break'; exit 2"}}});
    const RunResult result = build("mixed");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "\nBuild output:\ngood-1\ncrlf line\n\n" + long_line +
                              "\nno final line break\n\n\n"
                              "Error: Build failed. See output above for details.\n\n"
                              "Caused by:\n"
                              "    0: Command 2 of 2 failed: printf '" +
                              long_line +
                              "\\nno final line break'; exit 2\n"
                              "    1: exit status 2\n");
}

TEST_F(BuildCommandTest, LongOutputIsShownWholeWithOrWithoutATemporaryFolder)
{
    // Far more than is kept in memory while a temporary file can be used.
    write_config({{"long", {"seq 200000; exit 3"}}});
    std::string numbers;
    for (int i = 1; i <= 200000; ++i) {
        numbers += std::to_string(i) + "\n";
    }
    const std::string expected = "\nBuild output:\n" + numbers +
                                 "\n\nError: Build failed. See output above for details.\n\n"
                                 "Caused by:\n"
                                 "    0: Command 1 of 1 failed: seq 200000; exit 3\n"
                                 "    1: exit status 3\n";
    const std::optional<std::string> folders[] = {std::nullopt,
                                                  (m_project.path() / "missing").string()};
    for (const auto& folder : folders) {
        RunOptions options;
        options.env = {{"TMPDIR", folder}};
        const RunResult result = build("long", std::move(options));
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(result.err == expected) << folder.value_or("default");
    }
}

TEST_F(BuildCommandTest, CommandKilledBySignalFailsTheBuild)
{
    write_config({{"killed", {"echo before; kill -9 $$", "touch second-ran"}}});
    const RunResult result = build("killed");
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, HasSubstr("Build output:\nbefore\n"));
    EXPECT_THAT(result.err, EndsWith("Error: Build failed. See output above for details.\n"
                                     "\n"
                                     "Caused by:\n"
                                     "    0: Command 1 of 2 failed: echo before; kill -9 $$\n"
                                     "    1: killed by signal 9 (Killed)\n"));
    EXPECT_FALSE(exists("second-ran"));
}

// Ignores a signal in this process, and so in the programs it starts, while alive.
class IgnoredSignal {
public:
    explicit IgnoredSignal(int signal_number) : m_signal(signal_number)
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(m_signal, &ignore, &m_previous);
    }
    IgnoredSignal(const IgnoredSignal&) = delete;
    IgnoredSignal& operator=(const IgnoredSignal&) = delete;
    ~IgnoredSignal() { ::sigaction(m_signal, &m_previous, nullptr); }

private:
    int m_signal;
    struct sigaction m_previous {};
};

TEST_F(BuildCommandTest, CommandsStartWithSigpipeAtItsDefaultWhenTrovelaWasStartedIgnoringIt)
{
    // A writer whose reader has gone must end, as in `producer | head -n 1`: with SIGPIPE
    // ignored, a shell loop would write on for ever.
    write_config({{"pipe", {"kill -PIPE $$; touch survived"}}});
    const IgnoredSignal ignored(SIGPIPE);
    const RunResult result = build("pipe");
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, EndsWith("    0: Command 1 of 1 failed: kill -PIPE $$; touch survived\n"
                                     "    1: killed by signal 13 (Broken pipe)\n"));
    EXPECT_FALSE(exists("survived"));
}

TEST_F(BuildCommandTest, EmptyCommandListCompletesAtOnce)
{
    write_config({{"none", {}}});
    const RunResult result = build("none");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "\n→ Building flavor: none\n  ✓ Build completed in 0.0s\n");
}

TEST_F(BuildCommandTest, RefusalsComeBeforeAnythingIsPrintedOrRun)
{
    write_config({{"prod", {"touch first-ran", "rm -rf /tmp/trovela-never"}}});
    const struct {
        std::string flavor;
        std::string error;
    } cases[] = {
        {"missing", "Error: Flavor 'missing' not found in config\n"},
        {"prod",
         "Error: Potentially dangerous command detected: 'rm -rf /tmp/trovela-never' contains "
         "'rm -rf /'\n"},
    };
    for (const auto& c : cases) {
        const RunResult result = build(c.flavor);
        EXPECT_EQ(result.status, 1) << c.flavor;
        EXPECT_EQ(result.out, "") << c.flavor;
        EXPECT_EQ(result.err, c.error);
    }
    EXPECT_FALSE(exists("first-ran"));
}

TEST_F(BuildCommandTest, CommandThatCannotStartNamesTheCommandAndTheReason)
{
    // A ".ps1" line runs through pwsh, which an empty PATH cannot find.
    write_config({{"script", {"echo ran > ran.txt", "  build.ps1"}}});
    std::filesystem::create_directory(m_project.path() / "empty-path");
    RunOptions options;
    options.env = {{"PATH", (m_project.path() / "empty-path").string()}};
    const RunResult result = build("script", options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "Error: Failed to spawn command:   build.ps1\n"
              "\n"
              "Caused by:\n"
              "    No such file or directory\n");
    EXPECT_THAT(result.out, HasSubstr("[2/2]   build.ps1\n"));
}

// Whether a process named `name` descends from `pid` (Linux lists each thread's children).
bool has_descendant_named(pid_t pid, const std::string& name)
{
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream children(task.path() / "children");
        pid_t child = 0;
        while (children >> child) {
            std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
            std::string child_name;
            std::getline(comm, child_name);
            if (child_name == name || has_descendant_named(child, name)) {
                return true;
            }
        }
    }
    return false;
}

TEST_F(BuildCommandTest, CtrlCStopsTheRunningCommandAndNoLaterCommandStarts)
{
    write_config({{"slow", {"touch started; sleep 30; touch first-finished", "touch second-ran"}}});
    RunOptions options;
    options.own_process_group = true;
    options.while_running = [this](pid_t pid) {
        // Not before `sleep` runs: a shell that gets SIGINT between two commands starts the
        // next one and acts on the signal only when that has ended.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(exists("started") && has_descendant_named(pid, "sleep")) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // What the terminal does on Ctrl-C: the signal goes to the whole foreground group.
        ::kill(-pid, SIGINT);
    };
    const RunResult result = build("slow", options);
    EXPECT_EQ(result.status, 130);
    EXPECT_TRUE(exists("started"));
    EXPECT_FALSE(exists("first-finished"));  // the command itself got the signal
    EXPECT_FALSE(exists("second-ran"));
    EXPECT_THAT(result.out, Not(HasSubstr("[2/2]")));
    EXPECT_EQ(result.err, "");
}

// Whether the process `pid` exists (a zombie not yet reaped counts).
bool process_exists(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// Whether the process `pid` still runs; a zombie that nobody reaped has ended.
bool process_runs(pid_t pid)
{
    if (::kill(pid, 0) != 0) {
        return false;
    }
    const std::string stat = testing::read_whole_file("/proc/" + std::to_string(pid) + "/stat");
    const size_t name_end = stat.rfind(')');
    return name_end == std::string::npos || stat.compare(name_end, 3, ") Z") != 0;
}

TEST_F(BuildCommandTest, SignalToTrovelaAloneAwayFromATerminalEndsEveryProcessOfTheCommand)
{
    write_config({{"slow", {"sleep 30 & echo $! > background.pid; wait", "touch second-ran"}}});
    RunOptions options;
    options.own_session = true;  // no terminal at all: as in CI or a container
    options.while_running = [this](pid_t pid) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_project.read("background.pid").find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid, SIGTERM);  // trovela alone, as `docker stop` or a CI cancel does
    };
    const RunResult result = build("slow", options);
    EXPECT_EQ(result.status, 128 + SIGTERM);
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(exists("second-ran"));
    // The shell's own child, which trovela cannot wait for, got the signal as well.
    const pid_t background = std::stoi(m_project.read("background.pid"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (process_runs(background) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(process_runs(background));
    ::kill(background, SIGKILL);  // should the test fail: leave nothing running
}

TEST_F(BuildCommandTest, InABackgroundJobTheCommandStaysInTrovelasGroup)
{
    // A job that `fg` brings forward is one group: a command outside it would stay stopped
    // when it reads the terminal, and trovela would wait for it for ever.
    write_config({{"groups", {"echo $(ps -o pgid= -p $$) $(ps -o pgid= -p $PPID) > groups"}}});
    const std::string binary = testing::trovela_binary().string();
    testing::PtySession session(
        [&] {
            const pid_t job = ::fork();
            if (job == 0) {
                ::setpgid(0, 0);  // a group of its own, which the terminal's foreground is not
                ::execl(binary.c_str(), binary.c_str(), "build", "-f", "groups", nullptr);
                ::_exit(127);
            }
            int status = 0;
            ::waitpid(job, &status, 0);
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        },
        m_project.pty_options());
    EXPECT_EQ(session.wait(), 0) << session.output();
    std::istringstream groups(m_project.read("groups"));
    pid_t command_group = 0;
    pid_t trovela_group = 0;
    groups >> command_group >> trovela_group;
    EXPECT_NE(trovela_group, 0);
    EXPECT_EQ(command_group, trovela_group);
}

TEST_F(BuildCommandTest, EndingSignalAtATerminalStopsTheCommandWaitsForItAndRestoresTheTerminal)
{
    // In the foreground of a terminal. The command traps nothing; its shell records its id
    // and becomes the sleep.
    write_config({{"slow", {"echo $$ > child.pid; exec sleep 30", "touch second-ran"}}});
    const struct {
        const char* name;
        int signal;
        bool as_key;  // Ctrl-C at the terminal instead of a signal to trovela alone
    } cases[] = {
        {"Ctrl-C", SIGINT, true},
        {"SIGTERM", SIGTERM, false},
        {"SIGHUP", SIGHUP, false},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(m_project.path() / "child.pid");
        testing::PtySession session({"build", "-f", "slow"}, m_project.pty_options());
        session.expect("[1/2]");
        session.expect("⠁");  // the spinner's first frame: cursor hidden, wrapping off
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_project.read("child.pid").find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const pid_t child = std::stoi(m_project.read("child.pid"));
        if (c.as_key) {
            session.send(testing::keys::kCtrlC);
        } else {
            session.terminate(c.signal);
        }
        EXPECT_EQ(session.wait(), 128 + c.signal) << c.name;
        // Ended and reaped before trovela itself ended.
        EXPECT_FALSE(process_exists(child)) << c.name;
        EXPECT_FALSE(exists("second-ran")) << c.name;
        const std::string& output = session.output();
        EXPECT_THAT(output.substr(output.rfind("\x1b[?7l")), HasSubstr("\x1b[?7h")) << c.name;
        EXPECT_TRUE(session.cursor_visible()) << c.name;
        EXPECT_THAT(session.screen(), Not(HasSubstr("Error"))) << c.name;
        ::kill(child, SIGKILL);  // should the test fail: leave nothing running
    }
}

}  // namespace
}  // namespace trovela
