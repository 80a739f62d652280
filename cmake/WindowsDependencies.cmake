# The libraries of trovela.exe: static builds from Debian's source packages that
# scripts/windows-deps.sh puts into one prefix (TROVELA_WINDOWS_DEPS; the toolchain file
# cmake/toolchain-mingw64.cmake searches it). No OpenSSL here: TLS is Schannel's, SSH uses
# Windows CNG, and so do our own digests.
if(NOT TROVELA_WINDOWS_DEPS OR NOT EXISTS "${TROVELA_WINDOWS_DEPS}/stamps")
  message(FATAL_ERROR "A Windows build needs the libraries of scripts/windows-deps.sh: pass "
                      "-DTROVELA_WINDOWS_DEPS=<prefix> (scripts/build-windows.sh does).")
endif()

find_package(Threads REQUIRED)
find_package(fmt 9 REQUIRED)
find_package(yaml-cpp 0.7 REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(CLI11 2.1 REQUIRED)
find_package(CURL 7.74 CONFIG REQUIRED)
# 1.11 or later: before it libssh2 on CNG signs and checks RSA keys with SHA-1 only.
find_package(libssh2 1.11 CONFIG REQUIRED)

# libgit2 and PCRE2 install no CMake package; their static archives and what they need.
function(trovela_static_archive variable name)
  find_library(${variable} NAMES lib${name}.a PATHS "${TROVELA_WINDOWS_DEPS}/lib" NO_DEFAULT_PATH
               NO_CMAKE_FIND_ROOT_PATH REQUIRED)
endfunction()
trovela_static_archive(TROVELA_LIBGIT2 git2)
trovela_static_archive(TROVELA_HTTP_PARSER http_parser)
trovela_static_archive(TROVELA_PCRE2 pcre2-8)
trovela_static_archive(TROVELA_ZLIB z)
find_path(TROVELA_WINDOWS_DEPS_INCLUDE git2.h PATHS "${TROVELA_WINDOWS_DEPS}/include" NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)

add_library(trovela_pcre2 INTERFACE)
target_include_directories(trovela_pcre2 SYSTEM INTERFACE ${TROVELA_WINDOWS_DEPS_INCLUDE})
target_compile_definitions(trovela_pcre2 INTERFACE PCRE2_STATIC)
target_link_libraries(trovela_pcre2 INTERFACE ${TROVELA_PCRE2})

add_library(trovela_libgit2 INTERFACE)
target_include_directories(trovela_libgit2 SYSTEM INTERFACE ${TROVELA_WINDOWS_DEPS_INCLUDE})
target_link_libraries(trovela_libgit2 INTERFACE ${TROVELA_LIBGIT2} ${TROVELA_HTTP_PARSER}
  trovela_pcre2 ${TROVELA_ZLIB} ws2_32 secur32 advapi32 bcrypt)

# toml++ as a header-only library.
find_path(TROVELA_TOMLPLUSPLUS_INCLUDE toml++/toml.h PATHS "${TROVELA_WINDOWS_DEPS}/include"
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(trovela_tomlplusplus INTERFACE)
target_include_directories(trovela_tomlplusplus SYSTEM INTERFACE ${TROVELA_TOMLPLUSPLUS_INCLUDE})
target_compile_definitions(trovela_tomlplusplus INTERFACE TOML_HEADER_ONLY=1)

add_library(trovela_deps INTERFACE)
add_library(trovela::deps ALIAS trovela_deps)
# The Windows program is one executable that links every library statically: all of them are
# trovela::deps.
add_library(trovela_cxx_deps INTERFACE)
add_library(trovela::cxx_deps ALIAS trovela_cxx_deps)
add_library(trovela_network_deps INTERFACE)
add_library(trovela::network_deps ALIAS trovela_network_deps)
function(trovela_compile_against_separate_deps target)
endfunction()
target_link_libraries(trovela_deps INTERFACE
  fmt::fmt yaml-cpp nlohmann_json::nlohmann_json CLI11::CLI11 trovela_libgit2
  libssh2::libssh2 CURL::libcurl trovela_pcre2 trovela_tomlplusplus Threads::Threads bcrypt
  crypt32 ws2_32)

# One executable that needs no DLL beyond the system's: the compiler's runtime, the C++
# library and winpthreads are linked in.
string(APPEND CMAKE_EXE_LINKER_FLAGS " -static -static-libgcc -static-libstdc++")

file(STRINGS "${TROVELA_WINDOWS_DEPS_INCLUDE}/libssh2.h" _trovela_libssh2_version
     REGEX "^#define LIBSSH2_VERSION +\"")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" _trovela_libssh2_version "${_trovela_libssh2_version}")
message(STATUS "trovela dependencies (Windows, ${TROVELA_WINDOWS_DEPS}): fmt ${fmt_VERSION}, "
               "yaml-cpp ${yaml-cpp_VERSION}, libcurl ${CURL_VERSION}, libssh2 ${_trovela_libssh2_version}")
