// core: what every folder uses, nothing of the domain: the error chain here, the rest by topic.
// The error chain and its printed form.
#include "core/error.hpp"

#include <fmt/format.h>

#include <cstring>
#include <string_view>

namespace trovela {

Error Error::wrapped(std::string message) const
{
    std::vector<std::string> chain;
    chain.reserve(m_chain.size() + 1);
    chain.push_back(std::move(message));
    chain.insert(chain.end(), m_chain.begin(), m_chain.end());
    return Error(std::move(chain));
}

std::vector<std::string> Error::causes() const
{
    return {m_chain.begin() + 1, m_chain.end()};
}

void throw_system_error(int errnum)
{
    throw Error(system_error_text(errnum));
}

std::string system_error_text(int errnum)
{
    return std::strerror(errnum);
}

namespace {

// Appends `text` after `first_prefix`; its further lines are indented by `continuation`.
void append_cause(std::string& out, std::string_view first_prefix, std::string_view continuation,
                  std::string_view text)
{
    out += first_prefix;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        out += text.substr(start, end - start);
        out += '\n';
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
        out += continuation;
    }
}

}  // namespace

std::string format_error_report(const Error& error)
{
    std::string out = fmt::format("Error: {}\n", error.message());
    const auto causes = error.causes();
    if (causes.empty()) {
        return out;
    }
    out += "\nCaused by:\n";
    if (causes.size() == 1) {
        append_cause(out, "    ", "    ", causes.front());
        return out;
    }
    for (size_t i = 0; i < causes.size(); ++i) {
        append_cause(out, fmt::format("{:>5}: ", i), "       ", causes[i]);
    }
    return out;
}

}  // namespace trovela
