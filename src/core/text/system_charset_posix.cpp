// Charsets through iconv on POSIX.
#include "core/text/system_charset.hpp"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <memory>
#include <type_traits>

namespace trovela {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

struct IconvCloser {
    void operator()(iconv_t handle) const { iconv_close(handle); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

}  // namespace

bool decode_with_system_charset(std::string_view bytes, const std::string& charset,
                                std::string& out)
{
    const iconv_t raw = iconv_open("UTF-8", charset.c_str());
    if (raw == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    const IconvHandle handle(raw);
    out.clear();
    std::array<char, 4096> buffer{};
    char* in = const_cast<char*>(bytes.data());  // iconv's signature; the input is not written
    size_t in_left = bytes.size();
    while (in_left > 0) {
        char* out_pos = buffer.data();
        size_t out_left = buffer.size();
        const size_t result = iconv(handle.get(), &in, &in_left, &out_pos, &out_left);
        out.append(buffer.data(), buffer.size() - out_left);
        if (result != static_cast<size_t>(-1) || errno == E2BIG) {
            continue;
        }
        out += kReplacement;  // EILSEQ: a byte that does not decode; EINVAL: a cut-off end
        ++in;
        --in_left;
        iconv(handle.get(), nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    }
    char* out_pos = buffer.data();
    size_t out_left = buffer.size();
    iconv(handle.get(), nullptr, nullptr, &out_pos, &out_left);  // flush a stateful encoding
    out.append(buffer.data(), buffer.size() - out_left);
    return true;
}

}  // namespace trovela
