# Every library comes from the distribution (scripts/setup.sh installs them); a Windows cross
# build takes its own static builds of the same libraries.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsDependencies.cmake)
  return()
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt 9 REQUIRED)
find_package(yaml-cpp 0.7 REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(CLI11 2.1 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(Iconv REQUIRED)
find_package(tomlplusplus 3 REQUIRED)
pkg_check_modules(LIBGIT2 REQUIRED IMPORTED_TARGET libgit2>=1.5)
pkg_check_modules(LIBSSH2 REQUIRED IMPORTED_TARGET libssh2>=1.10)
pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET libcurl>=7.74)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8>=10.40)

# toml++ as a header-only library, as on Windows: only the two files that read TOML compile
# it, and no program loads a shared library for it.
get_target_property(_trovela_toml_include tomlplusplus::tomlplusplus INTERFACE_INCLUDE_DIRECTORIES)
add_library(trovela_tomlplusplus INTERFACE)
target_include_directories(trovela_tomlplusplus SYSTEM INTERFACE ${_trovela_toml_include})
target_compile_definitions(trovela_tomlplusplus INTERFACE TOML_HEADER_ONLY=1)

# The libraries every program links: header-only ones and C libraries.
add_library(trovela_deps INTERFACE)
add_library(trovela::deps ALIAS trovela_deps)
target_link_libraries(trovela_deps INTERFACE
  nlohmann_json::nlohmann_json CLI11::CLI11 PkgConfig::PCRE2 Iconv::Iconv trovela_tomlplusplus
  Threads::Threads)
# The compiled C++ libraries, shared, for the whole program and the tests; the program that
# runs the local commands links its own form of them (cmake/FrontLibraries.cmake).
set(_trovela_cxx_libraries fmt::fmt yaml-cpp)
add_library(trovela_cxx_deps INTERFACE)
add_library(trovela::cxx_deps ALIAS trovela_cxx_deps)
target_link_libraries(trovela_cxx_deps INTERFACE ${_trovela_cxx_libraries})
# The network and git libraries (with OpenSSL, whose SHA-256 only the uploads use), which
# the program that runs the local commands does not load.
set(_trovela_network_libraries
    OpenSSL::Crypto PkgConfig::LIBGIT2 PkgConfig::LIBSSH2 PkgConfig::LIBCURL)
add_library(trovela_network_deps INTERFACE)
add_library(trovela::network_deps ALIAS trovela_network_deps)
target_link_libraries(trovela_network_deps INTERFACE ${_trovela_network_libraries})

# Headers and flags of the C++ and network libraries without linking them: each program
# that links `target` chooses its own form of those (or none).
function(trovela_compile_against_separate_deps target)
  foreach(library IN LISTS _trovela_cxx_libraries _trovela_network_libraries)
    target_include_directories(${target} SYSTEM PUBLIC
      $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PUBLIC
      $<TARGET_PROPERTY:${library},INTERFACE_COMPILE_DEFINITIONS>)
    target_compile_options(${target} PUBLIC
      $<TARGET_PROPERTY:${library},INTERFACE_COMPILE_OPTIONS>)
  endforeach()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/FrontLibraries.cmake)

# The loopback HTTP servers of the tests. Debian's package is a compiled library whose header
# must see the same feature macros it was built with; pkg-config supplies them.
if(TROVELA_TESTS)
  pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib>=0.11)
endif()

message(STATUS "trovela dependencies: fmt ${fmt_VERSION}, yaml-cpp ${yaml-cpp_VERSION}, "
               "libgit2 ${LIBGIT2_VERSION}, libssh2 ${LIBSSH2_VERSION}, libcurl ${LIBCURL_VERSION}, "
               "pcre2 ${PCRE2_VERSION}")
