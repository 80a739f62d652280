// The error chain: what failed, followed by the lower-level reasons, outermost first.
#pragma once

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace trovela {

// The one error type of the program. A failure that ends a command is thrown as an Error;
// a layer that knows more about what was being done pushes a new top message with
// `wrapped`, so the old message becomes the first cause.
class Error : public std::exception {
public:
    explicit Error(std::string message) : m_chain{std::move(message)} {}
    Error(std::string message, std::string cause) : m_chain{std::move(message), std::move(cause)} {}

    // Returns a copy whose top message is `message` and whose causes are this whole chain.
    [[nodiscard]] Error wrapped(std::string message) const;

    [[nodiscard]] const std::string& message() const { return m_chain.front(); }
    // The causes below the top message, outermost first.
    [[nodiscard]] std::vector<std::string> causes() const;
    [[nodiscard]] const std::vector<std::string>& chain() const { return m_chain; }

    [[nodiscard]] const char* what() const noexcept override { return m_chain.front().c_str(); }

private:
    explicit Error(std::vector<std::string> chain) : m_chain(std::move(chain)) {}

    std::vector<std::string> m_chain;  // never empty
};

// Runs `action`; an Error escaping from it gets `message` as its new top message.
template <typename Action>
decltype(auto) with_context(const std::string& message, Action&& action)
{
    try {
        return std::forward<Action>(action)();
    } catch (const Error& error) {
        throw error.wrapped(message);
    }
}

// The text of an errno value, as the system words it.
std::string system_error_text(int errnum);

// Throws an Error whose message is the system's text for `errnum`.
[[noreturn]] void throw_system_error(int errnum);

// The chain as the entry prints it: "Error: ", the top message and the "Caused by:" block.
std::string format_error_report(const Error& error);

}  // namespace trovela
