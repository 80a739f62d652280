// The six prompt kinds, drawn on standard error with one colourful theme.
#include "interactive/prompts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <functional>

#include "core/error.hpp"
#include "core/terminal/console.hpp"
#include "core/text/terminal_safe.hpp"
#include "core/text/text.hpp"
#include "interactive/line_editor.hpp"
#include "interactive/prompt_screen.hpp"
#include "interactive/raw_terminal.hpp"
#include "interactive/terminal_text.hpp"

namespace trovela::prompts {

namespace {

using console::Stream;

// The theme: a yellow "?" while asking, a green tick with the answer in cyan afterwards.
std::string style(fmt::text_style text_style, std::string_view text)
{
    // Styling goes through the error stream, the one every prompt is drawn on.
    return console::styled(Stream::err, text_style, text);
}

std::string dim(std::string_view text)
{
    return style(fmt::emphasis::faint, text);
}

std::string asking(std::string_view prompt, std::string_view hint)
{
    // Prompt and hint pass through `terminal_safe_line` before styling, so text from the
    // configuration cannot break the one-line layout.
    std::string line = style(fmt::emphasis::bold | fmt::fg(fmt::terminal_color::yellow), "?") +
                       " " + style(fmt::emphasis::bold, terminal_safe_line(prompt)) + " ";
    if (!hint.empty()) {
        line += dim(terminal_safe_line(hint)) + " ";
    }
    return line + dim("›") + " ";
}

std::string answered(std::string_view prompt, std::string_view answer)
{
    return console::check(Stream::err) + " " +
           style(fmt::emphasis::bold, terminal_safe_line(prompt)) + " " + dim("·") + " " +
           style(fmt::fg(fmt::terminal_color::cyan), terminal_safe_line(answer));
}

std::string abandoned(std::string_view prompt)
{
    return console::cross(Stream::err) + " " +
           style(fmt::emphasis::bold, terminal_safe_line(prompt));
}

std::string problem(std::string_view message)
{
    // The two-space indent sets the problem text under the prompt line.
    return style(fmt::fg(fmt::terminal_color::red), "  " + std::string(message));
}

std::string list_item(std::string_view item, bool active, std::string_view mark = {})
{
    const std::string text = terminal_safe_line(item);
    // Only the active item gets the cyan pointer; the others get a plain space in its place.
    std::string line = active ? style(fmt::fg(fmt::terminal_color::cyan), "❯") : " ";
    line += " ";
    if (!mark.empty()) {
        line += std::string(mark) + " ";
    }
    return line + (active ? style(fmt::fg(fmt::terminal_color::cyan), text) : std::string(text));
}

// Shows `prompt` until `handle` returns an answer. `frame` draws the current state;
// `answer_line` is the line that stays. Ctrl-C and read errors leave a crossed-out
// prompt line and restore the terminal before the exception travels on.
template <typename Result>
Result run(std::string_view prompt, const std::function<Frame(const TerminalSize&)>& frame,
           const std::function<std::optional<Result>(const Key&)>& handle,
           const std::function<std::string(const Result&)>& answer_line)
{
    RawTerminal terminal;
    PromptScreen screen(terminal);
    try {
        while (true) {
            // The size is read again before every draw, so a resize between keys is laid out for
            // the new size, and `frame` and `draw` use the same value.
            const TerminalSize size = terminal.size();
            screen.draw(frame(size), size);
            const Key key = terminal.read_key();
            if (key.kind == KeyKind::interrupt) {
                // Throwing inside the `try` lets the catch below replace the frame with the
                // crossed-out prompt line.
                throw Interrupted{};
            }
            // No result means keep asking. `handle` may have changed state that the `frame`
            // lambdas capture, and the next iteration redraws it.
            if (std::optional<Result> result = handle(key)) {
                screen.finish(answer_line(*result));
                return *result;
            }
        }
    } catch (...) {
        // Any exception reaches this point, including ones thrown by `handle`, `frame` or
        // `read_key`.
        screen.finish(abandoned(prompt));
        throw;
    }
}

// The visible part of a list of `count` items around `active`, for a terminal of `rows`.
std::pair<size_t, size_t> visible_range(size_t count, size_t active, int rows)
{
    // One row is left for the prompt line, and at least 3 items are always shown. Example: count
    // 10, active 7, rows 5 → room 4, first = min(7 − 2, 6) = 5, so items 5–8 are shown. Active 9
    // gives first = min(7, 6) = 6, showing 6–9.
    const size_t room = static_cast<size_t>(std::max(rows - 1, 3));
    if (count <= room) {
        return {0, count};
    }
    // This centres the active item where possible. The inner `min` keeps the subtraction from
    // going below zero near the top, and `count - room` keeps the window from running past the
    // end.
    const size_t first = std::min(active - std::min(active, room / 2), count - room);
    return {first, first + room};
}

// Moves a list highlight with the arrow keys (wrapping at the ends), Home and End; other
// keys leave it.
void move_highlight(const Key& key, size_t count, size_t& active)
{
    // `count` must be at least 1, which `require_items` guarantees for both lists; otherwise
    // `count - 1` would wrap.
    switch (key.kind) {
        case KeyKind::up:
            active = active == 0 ? count - 1 : active - 1;
            break;
        case KeyKind::down:
            active = active + 1 == count ? 0 : active + 1;
            break;
        case KeyKind::home:
            active = 0;
            break;
        case KeyKind::end:
            active = count - 1;
            break;
        default:
            break;
    }
}

void require_items(const std::vector<std::string>& items)
{
    if (items.empty()) {
        throw Error("Nothing to choose from");
    }
}

// A one-line answer typed at the prompt. `accept` returns the answer, or nothing after
// setting `problem_text` to what is wrong with the typed text.
struct LineQuestion {
    std::string_view prompt;
    std::string hint;
    bool hidden = false;
    std::function<std::optional<std::string>(const std::string& typed, std::string& problem_text)>
        accept;
    std::function<std::string(const std::string&)> shown_answer;
};

std::string ask_line(const LineQuestion& question)
{
    // `editor` and `problem_text` are shared by the two lambdas: `handle` changes them, and
    // `frame` reads them on the next draw.
    LineEditor editor;
    std::string problem_text;
    const auto frame = [&](const TerminalSize&) {
        const std::string head = asking(question.prompt, question.hint);
        Frame result;
        // For hidden input nothing typed is drawn, and the cursor stays right after the prompt
        // head, so not even the length shows.
        result.lines.push_back(head + (question.hidden ? std::string() : editor.text()));
        // Both parts are measured in cells with `display_width`, so wide characters and the styled
        // head place the cursor correctly.
        result.cursor_column = display_width(head) +
                               (question.hidden ? 0 : display_width(editor.text_before_cursor()));
        if (!problem_text.empty()) {
            result.lines.push_back(problem(problem_text));
        }
        return result;
    };
    const auto handle = [&](const Key& key) -> std::optional<std::string> {
        if (key.kind == KeyKind::enter) {
            // When `accept` returns nothing it has set `problem_text`, and the next draw adds the
            // problem line under the prompt.
            return question.accept(editor.text(), problem_text);
        }
        // Any key that `apply` takes, including Left and Right, clears the problem; keys it
        // refuses leave the problem on screen.
        if (editor.apply(key)) {
            problem_text.clear();
        }
        return std::nullopt;
    };
    return run<std::string>(question.prompt, frame, handle, [&](const std::string& answer) {
        return answered(question.prompt, question.shown_answer(answer));
    });
}

// An identity function, used as `shown_answer` when the answer line shows exactly what was
// accepted.
std::string same(const std::string& text)
{
    return text;
}

std::optional<std::uint16_t> parse_port_number(std::string_view text)
{
    // Trimming first lets " 22 " be accepted.
    text = trim(text);
    std::uint16_t value = 0;
    // Parsing into `uint16_t` makes "70000" fail with an out-of-range error; a sign is refused,
    // and the end check rejects trailing text such as "22x".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

size_t select(std::string_view prompt, const std::vector<std::string>& items, size_t default_index)
{
    require_items(items);
    // An out-of-range default is clamped to the last item: default 9 with 3 items highlights index
    // 2.
    size_t active = std::min(default_index, items.size() - 1);
    const auto frame = [&](const TerminalSize& size) {
        Frame result;
        result.lines.push_back(asking(prompt, ""));
        const auto [first, last] = visible_range(items.size(), active, size.rows);
        for (size_t i = first; i < last; ++i) {
            result.lines.push_back(list_item(items[i], i == active));
        }
        result.show_cursor = false;
        return result;
    };
    const auto handle = [&](const Key& key) -> std::optional<size_t> {
        if (key.kind == KeyKind::enter) {
            return active;
        }
        move_highlight(key, items.size(), active);
        return std::nullopt;
    };
    return run<size_t>(prompt, frame, handle,
                       [&](const size_t& index) { return answered(prompt, items[index]); });
}

std::vector<size_t> multi_select(std::string_view prompt, const std::vector<std::string>& items,
                                 const std::vector<bool>& checked)
{
    require_items(items);
    // The copy is resized so `ticked` matches `items`: a shorter `checked` is padded with unticked
    // entries, and a longer one is cut.
    std::vector<bool> ticked = checked;
    ticked.resize(items.size(), false);
    size_t active = 0;
    const auto frame = [&](const TerminalSize& size) {
        Frame result;
        result.lines.push_back(asking(prompt, "(Space to toggle, Enter to confirm)"));
        const auto [first, last] = visible_range(items.size(), active, size.rows);
        for (size_t i = first; i < last; ++i) {
            const std::string mark =
                ticked[i] ? style(fmt::fg(fmt::terminal_color::green), "◉") : dim("◯");
            result.lines.push_back(list_item(items[i], i == active, mark));
        }
        result.show_cursor = false;
        return result;
    };
    const auto handle = [&](const Key& key) -> std::optional<std::vector<size_t>> {
        if (key.kind == KeyKind::enter) {
            // The indexes come out in item order, whatever order they were ticked in.
            std::vector<size_t> chosen;
            for (size_t i = 0; i < items.size(); ++i) {
                if (ticked[i]) {
                    chosen.push_back(i);
                }
            }
            return chosen;
        }
        // Space toggles the highlighted item; every other key goes to `move_highlight`, which
        // ignores keys that do not move.
        if (key.kind == KeyKind::character && key.character == U' ') {
            ticked[active] = !ticked[active];
        } else {
            move_highlight(key, items.size(), active);
        }
        return std::nullopt;
    };
    return run<std::vector<size_t>>(prompt, frame, handle, [&](const std::vector<size_t>& chosen) {
        std::vector<std::string_view> names;
        for (const size_t index : chosen) {
            names.push_back(items[index]);
        }
        // "(none)" is shown when nothing is ticked, so the answer line is never left blank.
        return answered(prompt,
                        chosen.empty() ? "(none)" : fmt::format("{}", fmt::join(names, ", ")));
    });
}

std::string input_text(std::string_view prompt, const TextOptions& options)
{
    LineQuestion question;
    question.prompt = prompt;
    if (options.default_text) {
        question.hint = fmt::format("({})", *options.default_text);
    }
    question.accept = [&](const std::string& typed,
                          std::string& problem_text) -> std::optional<std::string> {
        // Only exactly empty input takes the default. Typed spaces are not empty and are returned
        // as they are.
        if (typed.empty() && options.default_text) {
            return *options.default_text;
        }
        // With `allow_empty` and no default, Enter on an empty line returns "".
        if (!typed.empty() || options.allow_empty) {
            return typed;
        }
        problem_text = "A value is required";
        return std::nullopt;
    };
    question.shown_answer = same;
    return ask_line(question);
}

std::uint16_t input_number(std::string_view prompt, std::uint16_t default_value)
{
    LineQuestion question;
    question.prompt = prompt;
    question.hint = fmt::format("({})", default_value);
    // `accept` writes the parsed number here; the string `ask_line` returns serves only for the
    // answer line and is discarded.
    std::uint16_t value = default_value;
    question.accept = [&](const std::string& typed,
                          std::string& problem_text) -> std::optional<std::string> {
        // Blank input, spaces included, takes the default value.
        const std::optional<std::uint16_t> number =
            trim(typed).empty() ? default_value : parse_port_number(typed);
        if (!number) {
            problem_text = "Enter a whole number from 0 to 65535";
            return std::nullopt;
        }
        value = *number;
        // The answer line shows the number as parsed, so " 022" is shown as "22".
        return std::to_string(value);
    };
    question.shown_answer = same;
    ask_line(question);
    return value;
}

bool confirm(std::string_view prompt, bool default_answer)
{
    const std::string head = asking(prompt, default_answer ? "(Y/n)" : "(y/N)");
    const auto frame = [&](const TerminalSize&) {
        Frame result;
        result.lines.push_back(head);
        result.cursor_column = display_width(head);
        return result;
    };
    const auto handle = [&](const Key& key) -> std::optional<bool> {
        if (key.kind == KeyKind::enter) {
            // Enter takes the default. Only y/Y and n/N answer; every other key, including editing
            // keys, is ignored.
            return default_answer;
        }
        if (key.kind == KeyKind::character && (key.character == U'y' || key.character == U'Y')) {
            return true;
        }
        if (key.kind == KeyKind::character && (key.character == U'n' || key.character == U'N')) {
            return false;
        }
        return std::nullopt;
    };
    return run<bool>(prompt, frame, handle,
                     [&](const bool& yes) { return answered(prompt, yes ? "yes" : "no"); });
}

std::string input_password(std::string_view prompt)
{
    LineQuestion question;
    question.prompt = prompt;
    question.hidden = true;
    question.accept = [](const std::string& typed,
                         std::string& problem_text) -> std::optional<std::string> {
        if (typed.empty()) {
            problem_text = "A password is required";
            return std::nullopt;
        }
        return typed;
    };
    // A fixed mask is shown, so the answer line does not reveal the password's length.
    question.shown_answer = [](const std::string&) { return std::string("********"); };
    return ask_line(question);
}

bool is_not_a_terminal(const Error& error)
{
    // This matches only when the error's chain is exactly that single message; a wrapped error
    // whose chain has more entries does not match.
    return error.chain() == std::vector<std::string>{"not a terminal"};  // as RawTerminal says
}

}  // namespace trovela::prompts
