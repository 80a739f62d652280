// Reading Discord's rate-limit answer: the body's `retry_after` first, as it is the finer
// of the two, then the Retry-After header.
#include "discord/rate_limit.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/text/text.hpp"

namespace trovela {

namespace {

std::optional<std::chrono::milliseconds> checked_wait(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0 ||
        seconds * 1000 > static_cast<double>(kLongestWebhookWait.count())) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
}

// The header's value as a number of seconds; an HTTP date or anything else is no number.
std::optional<double> header_seconds(std::string_view text)
{
    text = trim(text);
    double seconds = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return seconds;
}

}  // namespace

std::optional<std::chrono::milliseconds> webhook_retry_wait(const http::Response& response)
{
    const nlohmann::json body = nlohmann::json::parse(response.text, nullptr, false);
    if (body.is_object()) {
        if (const auto member = body.find("retry_after"); member != body.end()) {
            if (!member->is_number()) {
                return std::nullopt;
            }
            return checked_wait(member->get<double>());
        }
    }
    if (const auto header = response.header("Retry-After")) {
        const std::optional<double> seconds = header_seconds(*header);
        return seconds ? checked_wait(*seconds) : std::nullopt;
    }
    return kDefaultWebhookWait;
}

std::string wait_text(std::chrono::milliseconds wait)
{
    const auto whole = wait.count() / 1000;
    const auto millis = wait.count() % 1000;
    if (millis == 0) {
        return fmt::format("{}s", whole);
    }
    std::string fraction = fmt::format("{:03}", millis);
    while (fraction.back() == '0') {
        fraction.pop_back();
    }
    return fmt::format("{}.{}s", whole, fraction);
}

}  // namespace trovela
