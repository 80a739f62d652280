// The one-to-one upper-case mapping on Windows: LCMapStringEx with the linguistic
// (locale-independent) casing, one character or surrogate pair at a time.
#include "core/text/simple_case.hpp"

#include "core/windows/windows_api.hpp"

namespace trovela {

char32_t simple_uppercase(char32_t c)
{
    wchar_t in[2] = {};
    int length = 1;
    if (c >= 0x10000 && c <= 0x10FFFF) {
        in[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
        in[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        length = 2;
    } else if (c < 0xD800 || (c > 0xDFFF && c < 0x10000)) {
        in[0] = static_cast<wchar_t>(c);
    } else {
        return c;
    }
    wchar_t out[4] = {};
    const int got =
        ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING, in,
                        length, out, 4, nullptr, nullptr, 0);
    if (got == 1 && length == 1) {
        return static_cast<char32_t>(out[0]);
    }
    if (got == 2 && length == 2 && out[0] >= 0xD800 && out[0] <= 0xDBFF) {
        return 0x10000 + ((static_cast<char32_t>(out[0]) - 0xD800) << 10) +
               (static_cast<char32_t>(out[1]) - 0xDC00);
    }
    return c;
}

}  // namespace trovela
