// Hiding secrets in texts meant for people.
#include "core/redact.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace trovela {

namespace {

// Where the pieces of a URL lie; absent pieces are empty ranges.
struct UrlLayout {
    size_t userinfo_begin = 0;
    size_t userinfo_end = 0;  // the "@" after the user information
    size_t path_begin = 0;
    size_t path_end = 0;
};

bool is_scheme_character(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

UrlLayout layout_of(std::string_view url)
{
    UrlLayout layout;
    const size_t scheme_end = url.find("://");
    const bool has_scheme =
        scheme_end != std::string_view::npos && scheme_end > 0 &&
        std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(scheme_end),
                    is_scheme_character);
    size_t path_begin = 0;
    if (has_scheme) {
        const size_t authority_begin = scheme_end + 3;
        const size_t authority_end =
            std::min(url.find_first_of("/?#", authority_begin), url.size());
        const size_t at = url.substr(0, authority_end).rfind('@');
        if (at != std::string_view::npos && at >= authority_begin) {
            layout.userinfo_begin = authority_begin;
            layout.userinfo_end = at;
        }
        path_begin = authority_end;
    }
    layout.path_begin = path_begin;
    layout.path_end = std::min(url.find_first_of("?#", path_begin), url.size());
    return layout;
}

// The position and length of the last non-empty path segment.
std::pair<size_t, size_t> token_range(std::string_view url, const UrlLayout& layout)
{
    const std::string_view path = without_trailing_slashes(
        url.substr(layout.path_begin, layout.path_end - layout.path_begin));
    const size_t slash = path.rfind('/');
    const size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
    return {layout.path_begin + begin, path.size() - begin};
}

}  // namespace

std::string redact_secrets(std::string_view text, const std::vector<std::string>& secrets)
{
    std::vector<std::string_view> ordered(secrets.begin(), secrets.end());
    std::sort(ordered.begin(), ordered.end(),
              [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
    std::string result(text);
    for (const std::string_view secret : ordered) {
        if (!secret.empty()) {
            result = replace_all(result, secret, kRedacted);
        }
    }
    return result;
}

std::string_view webhook_token(std::string_view url)
{
    const auto [begin, length] = token_range(url, layout_of(url));
    return url.substr(begin, length);
}

std::string mask_webhook_url(std::string_view url)
{
    const auto [begin, length] = token_range(url, layout_of(url));
    std::string masked(url);
    if (length > 0) {
        masked.replace(begin, length, kRedacted);
    }
    return mask_url_credentials(masked);
}

std::string mask_url_credentials(std::string_view url)
{
    const UrlLayout layout = layout_of(url);
    std::string masked(url);
    if (layout.userinfo_end > layout.userinfo_begin) {
        masked.replace(layout.userinfo_begin, layout.userinfo_end - layout.userinfo_begin,
                       kRedacted);
    }
    return masked;
}

}  // namespace trovela
