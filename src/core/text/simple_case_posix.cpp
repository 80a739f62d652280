// The one-to-one upper-case mapping on POSIX: towupper_l in a UTF-8 locale.
#include "core/text/simple_case.hpp"

#include <locale.h>
#include <wctype.h>

#include <initializer_list>

namespace trovela {

namespace {

locale_t unicode_locale()
{
    // Chosen once per process, with thread-safe static initialisation: the first of these names
    // that newlocale accepts is kept open for the rest of the run, or a null locale when none is
    // found.
    static const locale_t locale = [] {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "UTF-8"}) {
            if (const locale_t found = ::newlocale(LC_CTYPE_MASK, name, nullptr)) {
                return found;
            }
        }
        return locale_t{};
    }();
    return locale;
}

}  // namespace

char32_t simple_uppercase(char32_t c)
{
    // Without any UTF-8 locale the character comes back unchanged.
    if (const locale_t locale = unicode_locale()) {
        return static_cast<char32_t>(::towupper_l(static_cast<wint_t>(c), locale));
    }
    return c;
}

}  // namespace trovela
