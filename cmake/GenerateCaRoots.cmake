# cmake -DBUNDLE=<PEM file> -DOUTPUT=<.cpp> -P GenerateCaRoots.cmake
# Writes the PEM certificates of BUNDLE as a byte array that ca_roots_windows.cpp hands to
# libcurl: the Windows program trusts the roots it was built with, not the machine's store.
file(READ "${BUNDLE}" pem HEX)
string(LENGTH "${pem}" digits)
if(digits EQUAL 0)
  message(FATAL_ERROR "The root certificate bundle ${BUNDLE} is empty")
endif()
string(REGEX REPLACE "(..)" "0x\\1," bytes "${pem}")
# Lines of 16 bytes keep the file readable for editors and diff tools.
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated at build time from ${BUNDLE}; do not edit.\n"
  "#include <cstddef>\n\n"
  "namespace trovela {\n\n"
  "extern const unsigned char kEmbeddedCaRoots[] = {\n${bytes}};\n"
  "extern const std::size_t kEmbeddedCaRootsSize = sizeof kEmbeddedCaRoots;\n\n"
  "}  // namespace trovela\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
