// The release server's replies: every record parser reads the same bytes.
#include <cstdint>
#include <string_view>

#include "core/error.hpp"
#include "stowline/stowline_records.hpp"

using namespace trovela;

namespace {

// Errors the parser throws are swallowed, so only crashes and any other exception escape.
template <typename Parse>
void refused_or_read(Parse parse, std::string_view text)
{
    try {
        (void)parse(text);
    } catch (const Error&) {
    }
}

}  // namespace

// All five parsers read the same bytes, so one input exercises each of them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    refused_or_read(parse_init_response, text);
    refused_or_read(parse_chunk_response, text);
    refused_or_read(parse_complete_response, text);
    refused_or_read(parse_latest_version_response, text);
    refused_or_read(parse_api_error, text);
    return 0;
}
