// The prompts on a real pseudo-terminal: each runs in a child process whose terminal the
// test types into, and whose answer it prints on standard output.
#include "interactive/prompts.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>

#include "core/error.hpp"
#include "interactive/pickers.hpp"
#include "interactive/raw_terminal.hpp"
#include "support/pty_session.hpp"
#include "support/temp_dir.hpp"

namespace trovela {
namespace {

using testing::PtyOptions;
using testing::PtySession;
using namespace testing::keys;

// Runs `ask` in a child on the terminal; it prints "answer: {}" and ends with 0, or prints
// the error and ends with 1, or ends with 130 after Ctrl-C.
template <typename Ask>
std::function<int()> child(Ask ask)
{
    // The lambda holds its own copy of `ask`. Its return value is the exit status that `wait()`
    // reports: 0 after the answer, `kInterruptedStatus` for `Interrupted`, and 1 after an
    // `Error`'s text. Any other exception leaves the lambda.
    return [ask] {
        try {
            // The brackets make an empty answer visible as "answer: []" and show any spaces at its
            // ends.
            std::printf("answer: [%s]\n", ask().c_str());
            return 0;
        } catch (const Interrupted&) {
            return kInterruptedStatus;
        } catch (const Error& error) {
            std::printf("error: %s\n", error.what());
            return 1;
        }
    };
}

// The session ended cleanly: the terminal back in its normal mode and the cursor shown.
void expect_terminal_restored(const PtySession& session)
{
    // Called after `wait()`, so this checks the state the child left the terminal in when it
    // ended.
    EXPECT_TRUE(testing::is_cooked(session.mode()));
    EXPECT_TRUE(session.cursor_visible());
}

// Tests index this list with the number `select` returns, so the order matters: 0 is "apple" and 3
// is "damson".
std::vector<std::string> fruits()
{
    return {"apple", "banana", "cherry", "damson"};
}

TEST(Prompts, SelectionMovesWithArrowsHomeAndEndAndLeavesOnlyTheAnswer)
{
    PtySession session(child([] { return fruits()[prompts::select("Pick a fruit", fruits())]; }),
                       {});
    // The cursor starts on the first item. Up from it wraps to "damson". Home and two Downs reach
    // "cherry". End and one Up come back to "cherry", which Enter then picks.
    session.expect("❯ apple");
    session.send(kUp);  // wraps to the last item
    session.expect("❯ damson");
    session.send(kHome);
    session.send(kDown);
    session.send(kDown);
    session.expect("❯ cherry");
    session.send(kEnd);
    session.send(kUp);
    session.send("\r");
    session.expect("answer: [cherry]");
    EXPECT_EQ(session.wait(), 0);
    // `screen()` is the final visible screen. The list rows must be gone, leaving only the "✓"
    // summary line and the child's own line.
    EXPECT_EQ(session.screen(), "✓ Pick a fruit · cherry\nanswer: [cherry]\n");
    expect_terminal_restored(session);
}

TEST(Prompts, BumpTypePickerTakesTheFirstItemOnEnter)
{
    // Enter answers "build", so "build" is the first item. "major" is the last, and waiting for it
    // makes sure the whole list is drawn before any key is sent.
    PtySession session(child([] { return select_bump_type(); }), {});
    session.expect("major - Increment major version (1.0.0 → 2.0.0)");
    session.send("\r");
    EXPECT_EQ(session.wait(), 0);
    EXPECT_EQ(session.screen(),
              "✓ Version bump type · build - Increment build number (1.0.0+1 → 1.0.0+2)\n"
              "answer: [build]\n");

    PtySession last(child([] { return select_bump_type(); }), {});
    last.expect("major - ");
    // End moves to the last item, "major".
    last.send(kEnd);
    last.send("\r");
    last.expect("answer: [major]");
    EXPECT_EQ(last.wait(), 0);
}

// "prod" has a display name and is a single APK; "dev" keeps all defaults. The order of
// `emplace_back` is the picker's order.
Config two_flavors()
{
    Config config;
    FlavorConfig prod;
    prod.display_name = "Production";
    prod.single_apk = true;
    config.flavors.emplace_back("prod", prod);
    config.flavors.emplace_back("dev", FlavorConfig{});
    return config;
}

TEST(Prompts, FlavorPickerShowsLabelsAndReturnsTheKey)
{
    // A label is the display name, or the key when there is none, followed by "(single)" or
    // "(split)" from `single_apk`. A default `FlavorConfig` gives "(split)".
    EXPECT_EQ(flavor_picker_items(two_flavors()),
              (std::vector<std::string>{"Production (single)", "dev (split)"}));
    PtySession session(child([] { return select_flavor(two_flavors()); }), {});
    // "dev (split)" is the last row. Enter then picks the first row, and the child prints its key
    // "prod", not its label.
    session.expect("dev (split)");
    session.send("\r");
    session.expect("answer: [prod]");
    EXPECT_EQ(session.wait(), 0);
    // The summary line shows the label, while the answer is the key.
    EXPECT_EQ(session.screen(), "✓ Select flavor · Production (single)\nanswer: [prod]\n");
}

TEST(Prompts, FlavorPickerNeedsNoTerminalForOneFlavorAndFailsForNone)
{
    Config config = two_flavors();
    // Only "prod" remains, so `select_flavor` returns it without drawing anything.
    config.flavors.pop_back();
    EXPECT_EQ(select_flavor(config), "prod");  // standard error is no terminal under ctest
    config.flavors.clear();
    try {
        select_flavor(config);
        // `ADD_FAILURE` records the failure without leaving the test. It is reached only when no
        // error was thrown.
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        // A chain of one message means the error has no cause behind it.
        EXPECT_EQ(error.chain(), std::vector<std::string>{"No flavors configured"});
    }
}

TEST(Prompts, MultipleChoiceTogglesWithSpaceAndAnswersInItemOrder)
{
    PtySession session(child([] {
                           // "apple" and "banana" start selected. The lambda joins the returned
                           // indices with no separator, so "123" means indices 1, 2 and 3.
                           const auto chosen = prompts::multi_select("Pick fruits", fruits(),
                                                                     {true, true, false, false});
                           std::string text;
                           for (const size_t index : chosen) {
                               text += std::to_string(index);
                           }
                           return text;
                       }),
                       {});
    // The last row, unselected, shows that the whole list is drawn.
    session.expect("◯ damson");
    // Toggle order was damson before cherry, but the answer lists banana, cherry, damson: indices
    // come in item order.
    session.send(" ");  // apple off
    session.send(kEnd);
    session.send(" ");  // damson on
    session.send(kUp);
    session.send(" ");  // cherry on
    session.expect("❯ ◉ cherry");
    session.send("\r");
    session.expect("answer: [123]");
    EXPECT_EQ(session.wait(), 0);
    EXPECT_EQ(session.screen(), "✓ Pick fruits · banana, cherry, damson\nanswer: [123]\n");
}

TEST(Prompts, TextIsEditedWithArrowsHomeEndBackspaceAndUtf8)
{
    PtySession session(child([] { return prompts::input_text("Name"); }), {});
    session.expect("Name ›");
    // The cursor is after "名" when typing ends.
    session.send("héllo→名");
    // Each Left steps over a whole character, "名" and then "→", though each is three bytes, so the
    // Backspace that follows lands on "o". Home puts "¡" first, End appends "✓", giving
    // "¡héll→名✓".
    session.send(kLeft);
    session.send(kLeft);
    session.send(kBackspace);  // removes "o"
    session.send(kHome);
    session.send("¡");
    session.send(kEnd);
    session.send("\xE2\x9C\x93");  // ✓, a three-byte character
    session.send("\r");
    session.expect("answer: [¡héll→名✓]");
    EXPECT_EQ(session.wait(), 0);
    EXPECT_EQ(session.screen(), "✓ Name · ¡héll→名✓\nanswer: [¡héll→名✓]\n");
    expect_terminal_restored(session);
}

// Lines longer than the terminal is wide wrap; every redraw must still start at the
// prompt's first row, so that nothing of an earlier state stays on the screen.
TEST(Prompts, RedrawCorrectlyWhenLinesWrap)
{
    // Models how the 20-column terminal wraps a line. It counts one cell for each byte that starts
    // a UTF-8 character, and breaks before a character that would be the 21st on a row, so a row
    // of exactly 20 cells gets no extra break. For "✓ Name · " (9 cells) plus the 25-letter
    // answer, that is 34 cells: a row of 20 and a row of 14.
    const auto wrapped = [](const std::string& line) {
        std::string out;
        size_t cells = 0;
        for (const char c : line) {
            // Continuation bytes have the form 10xxxxxx, so masking with 0xC0 gives 0x80 only for
            // them.
            const bool starts_character = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            if (starts_character && cells == 20) {
                out += '\n';
                cells = 0;
            }
            out += c;
            cells += starts_character ? 1 : 0;
        }
        return out + "\n";
    };
    PtyOptions narrow;
    narrow.columns = 20;

    PtySession text(child([] { return prompts::input_text("Name"); }), narrow);
    text.expect("Name ›");
    // The 25 letters "a" to "y" wrap past column 20. X goes in at the start and Backspace at the
    // end removes "y", leaving "Xabcdefghijklmnopqrstuvwx".
    text.send("abcdefghijklmnopqrstuvwxy");
    text.send(kHome);
    text.send("X");
    text.send(kEnd);
    text.send(kBackspace);
    text.send("\r");
    text.expect("answer:");
    EXPECT_EQ(text.wait(), 0);
    const std::string answer = "Xabcdefghijklmnopqrstuvwx";
    // Matching the whole screen shows each redraw cleared its wrapped rows: a row left from an
    // earlier draw would appear as an extra line.
    EXPECT_EQ(text.screen(), wrapped("✓ Name · " + answer) + wrapped("answer: [" + answer + "]"));

    // The first two items are longer than 20 columns, so each of their rows wraps. Down, Down, Up
    // goes from item 0 to 2 and back to 1.
    const std::vector<std::string> items = {"a rather long first item", "second long item here",
                                            "third"};
    PtySession list(child([items] { return items[prompts::select("Which one?", items)]; }), narrow);
    list.expect("third");
    list.send(kDown);
    list.send(kDown);
    list.send(kUp);
    list.send("\r");
    list.expect("answer:");
    EXPECT_EQ(list.wait(), 0);
    EXPECT_EQ(list.screen(), wrapped("✓ Which one? · second long item here") +
                                 wrapped("answer: [second long item here]"));
}

TEST(Prompts, ListsLongerThanTheTerminalScroll)
{
    // Twelve items on a 6-row terminal, so the list cannot be shown in full.
    std::vector<std::string> items;
    for (int i = 0; i < 12; ++i) {
        items.push_back("item " + std::to_string(i));
    }
    PtyOptions short_terminal;
    short_terminal.rows = 6;
    PtySession session(child([items] { return items[prompts::select("Pick", items)]; }),
                       short_terminal);
    session.expect("❯ item 0");
    // End jumps to "item 11", so the view has to scroll down. Up then picks "item 10".
    session.send(kEnd);
    session.expect("❯ item 11");
    session.send(kUp);
    session.send("\r");
    session.expect("answer: [item 10]");
    EXPECT_EQ(session.wait(), 0);
    // `screen()` holds only the final state. `output()` below is every byte the child wrote, so
    // searching it covers every frame drawn.
    EXPECT_EQ(session.screen(), "✓ Pick · item 10\nanswer: [item 10]\n");
    // No frame was ever taller than the terminal.
    EXPECT_EQ(testing::strip_escapes(session.output()).find("item 5"), std::string::npos);
}

TEST(Prompts, TextTakesTheDefaultOnEnterAndAsksAgainWhenAnAnswerIsRequired)
{
    PtySession with_default(
        child(
            [] { return prompts::input_text("Dir", {.default_text = ".", .allow_empty = false}); }),
        {});
    with_default.expect("Dir (.) ›");
    with_default.send("\r");
    with_default.expect("answer: [.]");
    EXPECT_EQ(with_default.wait(), 0);
    EXPECT_EQ(with_default.screen(), "✓ Dir · .\nanswer: [.]\n");

    // Without options an answer is required: Enter on an empty field shows the message and asks
    // again. The final screen has no trace of the message.
    PtySession required(child([] { return prompts::input_text("Host"); }), {});
    required.expect("Host ›");
    required.send("\r");
    required.expect("A value is required");
    required.send("h\r");
    required.expect("answer: [h]");
    EXPECT_EQ(required.wait(), 0);
    EXPECT_EQ(required.screen(), "✓ Host · h\nanswer: [h]\n");

    PtySession empty(child([] {
                         // With no default and empty allowed, Enter gives an empty answer.
                         return prompts::input_text(
                             "URL", {.default_text = std::nullopt, .allow_empty = true});
                     }),
                     {});
    empty.expect("URL ›");
    empty.send("\r");
    empty.expect("answer: []");
    EXPECT_EQ(empty.wait(), 0);
}

TEST(Prompts, NumberAsksAgainUntilItFitsSixteenBits)
{
    // "abc", "65536" (one above the 16-bit maximum) and "-1" are each refused with the same
    // message. Ctrl-U empties the field before each new try. 65535, the largest value, is
    // accepted.
    PtySession session(child([] { return std::to_string(prompts::input_number("Port", 22)); }), {});
    session.expect("Port (22) ›");
    session.send("abc\r");
    session.expect("Enter a whole number from 0 to 65535");
    session.send(kCtrlU);
    session.send("65536\r");
    session.expect("Enter a whole number from 0 to 65535");
    session.send(kCtrlU);
    session.send("-1\r");
    session.expect("Enter a whole number from 0 to 65535");
    session.send(kCtrlU);
    session.send("65535\r");
    session.expect("answer: [65535]");
    EXPECT_EQ(session.wait(), 0);
    EXPECT_EQ(session.screen(), "✓ Port · 65535\nanswer: [65535]\n");

    // Enter on an empty field takes the default 22.
    PtySession fallback(child([] { return std::to_string(prompts::input_number("Port", 22)); }),
                        {});
    fallback.expect("Port (22) ›");
    fallback.send("\r");
    fallback.expect("answer: [22]");
    EXPECT_EQ(fallback.wait(), 0);
}

TEST(Prompts, YesNoAnswersOnKeyOrTakesTheDefault)
{
    struct Case {
        bool default_answer;
        const char* keys;
        const char* answer;
    };
    // Enter takes the default. A single "n" or "Y" answers with no Enter, and upper case counts.
    // In "xy", "x" is ignored and "y" answers.
    for (const Case& c : {Case{true, "\r", "yes"}, Case{false, "\r", "no"}, Case{true, "n", "no"},
                          Case{false, "Y", "yes"}, Case{false, "xy", "yes"}}) {
        SCOPED_TRACE(c.keys);
        PtySession session(
            child([&] {
                return std::string(prompts::confirm("Go on?", c.default_answer) ? "yes" : "no");
            }),
            {});
        // The capital letter in the hint marks the default.
        session.expect(c.default_answer ? "Go on? (Y/n) ›" : "Go on? (y/N) ›");
        session.send(c.keys);
        EXPECT_EQ(session.wait(), 0);
        EXPECT_EQ(session.screen(), fmt::format("✓ Go on? · {0}\nanswer: [{0}]\n", c.answer));
    }
}

TEST(Prompts, PasswordIsNeverShown)
{
    PtySession session(child([] { return prompts::input_password("Secret"); }), {});
    session.expect("Secret ›");
    // An empty password is refused and asked again.
    session.send("\r");
    session.expect("A password is required");
    session.send("s3cr3tX");
    // Backspace removes the "X", so the answer is "s3cr3t!".
    session.send(kBackspace);
    session.send("!\r");
    session.expect("answer: [s3cr3t!]");
    EXPECT_EQ(session.wait(), 0);
    // `drawn` is every byte written before the child printed its answer. Not finding "s3cr" in it
    // shows no typed character was ever drawn.
    const std::string drawn = session.output().substr(0, session.output().find("answer:"));
    EXPECT_EQ(drawn.find("s3cr"), std::string::npos) << drawn;
    // The seven-character password is shown as eight asterisks, so the summary does not give away
    // its length.
    EXPECT_EQ(session.screen(), "✓ Secret · ********\nanswer: [s3cr3t!]\n");
}

TEST(Prompts, CtrlCRestoresTheTerminalAndInterrupts)
{
    PtySession session(child([] { return fruits()[prompts::select("Pick a fruit", fruits())]; }),
                       {});
    session.expect("❯ apple");
    session.send(kCtrlC);
    // The child ends with `kInterruptedStatus`, so the prompt threw `Interrupted`. The summary is
    // a "✗" line with no answer.
    EXPECT_EQ(session.wait(), kInterruptedStatus);
    EXPECT_EQ(session.screen(), "✗ Pick a fruit\n");
    expect_terminal_restored(session);
}

TEST(Prompts, AFatalSignalRestoresTheTerminalBeforeTheProcessEnds)
{
    PtySession session(child([] { return fruits()[prompts::select("Pick a fruit", fruits())]; }),
                       {});
    session.expect("❯ apple");
    // While the list is shown, the cursor is hidden and the terminal is raw, so the checks after
    // the signal prove it was restored.
    EXPECT_FALSE(session.cursor_visible());
    EXPECT_FALSE(testing::is_cooked(session.mode()));
    session.terminate(SIGTERM);
    // 128 + SIGTERM is the shell's status for a process ended by that signal, so the child still
    // ends by the signal after restoring the terminal.
    EXPECT_EQ(session.wait(), 128 + SIGTERM);
    expect_terminal_restored(session);
}

TEST(Prompts, WorkWithStandardOutputRedirectedOrStandardInputNotATerminal)
{
    const testing::TempDir dir;
    PtyOptions options;
    options.stdout_file = dir.path() / "out.txt";
    // Standard output goes to a file, and standard input is not a terminal.
    options.stdin_from_null = true;  // keys then come from the controlling terminal
    PtySession session(child([] { return prompts::input_text("Name"); }), options);
    session.expect("Name ›");
    session.send("abc\r");
    EXPECT_EQ(session.wait(), 0);
    // The terminal shows the prompt's summary but not the answer, which went only to the file. So
    // the prompts draw through standard error, not standard output.
    EXPECT_EQ(session.screen(), "✓ Name · abc\n");
    EXPECT_EQ(dir.read("out.txt"), "answer: [abc]\n");
}

TEST(Prompts, EveryKindFailsWithoutATerminalOnStandardError)
{
    const testing::TempDir dir;
    // One entry for each prompt and both pickers. `select_flavor` gets two flavors, so it has to
    // ask; with one it would not need a terminal.
    const std::vector<std::function<std::string()>> kinds = {
        [] {
            return std::to_string(prompts::select("a", {"x", "y"}));
        },
        [] { return std::to_string(prompts::multi_select("b", {"x"}, {true}).size()); },
        [] { return prompts::input_text("c"); },
        [] { return std::to_string(prompts::input_number("d", 1)); },
        [] { return std::string(prompts::confirm("e", true) ? "y" : "n"); },
        [] { return prompts::input_password("f"); },
        [] { return select_flavor(two_flavors()); },
        [] { return select_bump_type(); },
    };
    for (const auto& kind : kinds) {
        PtyOptions options;
        // Standard error is a file, so each prompt must fail. The child prints the error on
        // standard output, which is still the terminal that `expect` reads.
        options.stderr_file = dir.path() / "err.txt";
        PtySession session(child(kind), options);
        session.expect("error: not a terminal");
        EXPECT_EQ(session.wait(), 1);
        // The file stays empty: nothing was drawn before the prompt gave up.
        EXPECT_EQ(dir.read("err.txt"), "");
    }
}

}  // namespace
}  // namespace trovela
