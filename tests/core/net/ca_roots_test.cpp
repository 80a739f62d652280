#include "core/net/ca_roots.hpp"

#include <gtest/gtest.h>

namespace trovela {
namespace {

// Where the program carries its own roots (Windows), they are the whole PEM set of the build
// machine's bundle, complete to its last line, not a stub or a truncated copy.
TEST(EmbeddedCaRoots, AreACompletePemSetWhereverThereAreAny)
{
    const std::optional<std::string_view> roots = embedded_ca_roots();
    if (!roots) {
        GTEST_SKIP() << "this system's TLS library reads the system's roots";
    }
    std::size_t certificates = 0;
    for (std::size_t at = roots->find("-----BEGIN CERTIFICATE-----"); at != std::string_view::npos;
         at = roots->find("-----BEGIN CERTIFICATE-----", at + 1)) {
        ++certificates;
    }
    EXPECT_GT(certificates, 100U);
    EXPECT_TRUE(roots->starts_with("-----BEGIN CERTIFICATE-----")) << roots->substr(0, 40);
    EXPECT_TRUE(roots->ends_with("-----END CERTIFICATE-----\n"));
}

}  // namespace
}  // namespace trovela
