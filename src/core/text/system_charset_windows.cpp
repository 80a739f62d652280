// Charsets through the code pages of Windows: the labels that name one are mapped to its
// number, and the system decodes it.
#include "core/text/system_charset.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <string>
#include <utility>

#include "core/windows/windows_api.hpp"

namespace trovela {

namespace {

// The labels of the charsets that web servers name, with the code page that decodes each.
constexpr std::array<std::pair<std::string_view, unsigned>, 44> kCodePages = {{
    {"big5", 950},          {"big5-hkscs", 950},    {"cp866", 866},          {"euc-jp", 20932},
    {"euc-kr", 949},        {"gb18030", 54936},     {"gb2312", 936},         {"gbk", 936},
    {"ibm866", 866},        {"iso-2022-jp", 50220}, {"iso-8859-10", 28600},  {"iso-8859-13", 28603},
    {"iso-8859-14", 28604}, {"iso-8859-15", 28605}, {"iso-8859-16", 28606},  {"iso-8859-2", 28592},
    {"iso-8859-3", 28593},  {"iso-8859-4", 28594},  {"iso-8859-5", 28595},   {"iso-8859-6", 28596},
    {"iso-8859-7", 28597},  {"iso-8859-8", 28598},  {"iso-8859-8-i", 38598}, {"iso-8859-9", 28599},
    {"koi8-r", 20866},      {"koi8-u", 21866},      {"ks_c_5601-1987", 949}, {"latin2", 28592},
    {"macintosh", 10000},   {"shift-jis", 932},     {"shift_jis", 932},      {"sjis", 932},
    {"tis-620", 874},       {"utf-7", 65000},       {"windows-1250", 1250},  {"windows-1251", 1251},
    {"windows-1253", 1253}, {"windows-1254", 1254}, {"windows-1255", 1255},  {"windows-1256", 1256},
    {"windows-1257", 1257}, {"windows-1258", 1258}, {"windows-874", 874},    {"x-mac-roman", 10000},
}};

// The code pages that take no MB_ERR_INVALID_CHARS: the system decodes them as it can.
bool reports_no_errors(UINT code_page)
{
    return code_page == 50220 || code_page == 65000;
}

// `bytes` decoded strictly; nothing when they hold a sequence the code page does not know.
std::optional<std::wstring> decode_strictly(UINT code_page, std::string_view bytes)
{
    const DWORD flags = reports_no_errors(code_page) ? 0 : MB_ERR_INVALID_CHARS;
    const int size = static_cast<int>(bytes.size());
    const int length = ::MultiByteToWideChar(code_page, flags, bytes.data(), size, nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(code_page, flags, bytes.data(), size, wide.data(), length);
    return wide;
}

// Decodes `bytes` one character at a time: a byte that starts no valid character of at most
// four bytes becomes U+FFFD and decoding resumes after it, as with iconv on other systems.
// The system itself would put the code page's own default character there (for Shift_JIS a
// katakana middle dot).
std::wstring decode_with_replacements(UINT code_page, std::string_view bytes)
{
    std::wstring wide;
    std::size_t position = 0;
    while (position < bytes.size()) {
        std::size_t taken = 0;
        for (std::size_t length = 1; length <= 4 && position + length <= bytes.size(); ++length) {
            if (const auto piece = decode_strictly(code_page, bytes.substr(position, length))) {
                wide += *piece;
                taken = length;
                break;
            }
        }
        if (taken == 0) {
            wide += L'\xFFFD';
            taken = 1;
        }
        position += taken;
    }
    return wide;
}

}  // namespace

bool decode_with_system_charset(std::string_view bytes, const std::string& charset,
                                std::string& out)
{
    const auto* found = std::find_if(kCodePages.begin(), kCodePages.end(),
                                     [&](const auto& entry) { return entry.first == charset; });
    if (found == kCodePages.end() || !::IsValidCodePage(found->second)) {
        return false;
    }
    out.clear();
    if (bytes.empty()) {
        return true;
    }
    if (bytes.size() > INT_MAX / 2) {
        return false;
    }
    auto decoded = decode_strictly(found->second, bytes);
    if (!decoded) {
        decoded = decode_with_replacements(found->second, bytes);
    }
    const std::wstring& wide = *decoded;
    const int length = static_cast<int>(wide.size());
    const int narrow_length =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (narrow_length <= 0) {
        return false;
    }
    out.resize(static_cast<std::size_t>(narrow_length));
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, out.data(), narrow_length, nullptr,
                          nullptr);
    return true;
}

}  // namespace trovela
