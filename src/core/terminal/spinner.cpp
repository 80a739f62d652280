// The spinner: a live line with a frame and the latest message.
#include "core/terminal/spinner.hpp"

#include <fmt/color.h>

#include "core/terminal/console.hpp"
#include "core/text/text.hpp"

namespace trovela {

namespace {

constexpr std::string_view kIndent = "    ";
// The indent, the frame and the space before the message, plus one column kept free so
// that the terminal never has to wrap.
constexpr size_t kColumnsBesideMessage = kIndent.size() + 2 + 1;

}  // namespace

std::string spinner_message(std::string_view line)
{
    const std::string printable = printable_text(line);
    return std::string(utf8_prefix(printable, kSpinnerMessageLimit));
}

Spinner::Spinner(TerminalTarget target)
    : m_message_columns(target.width > kColumnsBesideMessage ? target.width - kColumnsBesideMessage
                                                             : 0),
      m_line(target, [this](size_t tick) { return render(tick); })
{
}

void Spinner::set_message(std::string_view line)
{
    if (!m_line.drawing()) {
        return;
    }
    std::string message = spinner_message(line);
    const std::lock_guard lock(m_mutex);
    m_message = std::move(message);
}

std::string Spinner::render(size_t tick)
{
    const std::string_view frame = kSpinnerFrames[tick % kSpinnerFrames.size()];
    std::string line(kIndent);
    line += console::styled(console::Stream::err, fmt::fg(fmt::terminal_color::cyan), frame);
    line += ' ';
    const std::lock_guard lock(m_mutex);
    line += utf8_prefix_characters(m_message, m_message_columns);
    return line;
}

}  // namespace trovela
