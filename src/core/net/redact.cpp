// Hiding secrets in texts meant for people.
#include "core/net/redact.hpp"

#include <algorithm>

#include "core/text/text.hpp"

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

struct Range {
    size_t begin = 0;
    size_t end = 0;
    bool query_value = false;
};

// Query values shorter than this are masked in a shown URL but not hunted for in other text:
// "true" or "1" (wait=true, thread_id=1) would otherwise be blanked out of every message,
// while a token is far longer.
constexpr size_t kShortestHuntedQueryValue = 8;

// The webhook token of the path `path` (trailing slashes removed): everything after
// "/webhooks/ID/", else the last segment. Offsets are within `path`.
Range token_range(std::string_view path)
{
    size_t segment_begin = 0;
    while (segment_begin < path.size()) {
        const size_t segment_end = std::min(path.find('/', segment_begin), path.size());
        const size_t id_end = std::min(path.find('/', segment_end + 1), path.size());
        if (equals_ignoring_case(path.substr(segment_begin, segment_end - segment_begin),
                                 "webhooks") &&
            id_end > segment_end + 1 && id_end + 1 < path.size()) {
            return {id_end + 1, path.size()};
        }
        segment_begin = segment_end + 1;
    }
    const size_t slash = path.rfind('/');
    return {slash == std::string_view::npos ? 0 : slash + 1, path.size()};
}

// Where the secrets of `url` lie, in ascending order and not overlapping; none is empty.
std::vector<Range> secret_ranges(std::string_view url)
{
    const UrlLayout layout = layout_of(url);
    std::vector<Range> ranges;
    const auto add = [&ranges](size_t begin, size_t end, bool query_value = false) {
        if (end > begin) {
            ranges.push_back({begin, end, query_value});
        }
    };
    add(layout.userinfo_begin, layout.userinfo_end);

    const std::string_view path = without_trailing_slashes(
        url.substr(layout.path_begin, layout.path_end - layout.path_begin));
    const Range token = token_range(path);
    add(layout.path_begin + token.begin, layout.path_begin + token.end);

    if (layout.path_end < url.size() && url[layout.path_end] == '?') {
        const size_t query_end = std::min(url.find('#', layout.path_end), url.size());
        size_t item_begin = layout.path_end + 1;
        while (item_begin <= query_end) {
            const size_t item_end = std::min(url.find('&', item_begin), query_end);
            const size_t equals = url.substr(0, item_end).find('=', item_begin);
            add(equals == std::string_view::npos ? item_begin : equals + 1, item_end, true);
            item_begin = item_end + 1;
        }
    }
    return ranges;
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

std::vector<std::string> webhook_secrets(std::string_view url)
{
    std::vector<std::string> secrets;
    for (const Range& range : secret_ranges(url)) {
        const std::string_view secret = url.substr(range.begin, range.end - range.begin);
        if (range.query_value && secret.size() < kShortestHuntedQueryValue) {
            continue;
        }
        secrets.emplace_back(secret);
        // The token alone, as a text may quote it without the "/github" after it.
        if (const size_t slash = secret.find('/'); slash != std::string_view::npos && slash > 0) {
            secrets.emplace_back(secret.substr(0, slash));
        }
    }
    return secrets;
}

std::string mask_webhook_url(std::string_view url)
{
    std::string masked;
    size_t kept = 0;
    for (const Range& range : secret_ranges(url)) {
        masked += url.substr(kept, range.begin - kept);
        masked += kRedacted;
        kept = range.end;
    }
    masked += url.substr(kept);
    return masked;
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
