# The unit tests cross-built for Windows: one test program that ctest runs under Wine. It
# holds every test file that needs nothing POSIX-only; the end-to-end tests (e2e/, and wine/,
# which drive trovela.exe from the Linux suite) and the files that use a pseudo terminal, the
# OpenSSH server, the loopback HTTP servers (whose library Debian builds for Linux only),
# OpenSSL or POSIX headers stay in the Linux suite.
set(TROVELA_POSIX_ONLY_TEST
    "#include <(unistd|fcntl|termios|pty|poll|signal|spawn)\\.h>|#include <sys/|#include <openssl/|(support/|upload/)(pty_session|sftp_fixture|sshd_fixture|http_test_server|stowline_stand_in|webhook_sink|refusing_port|run_binary|e2e_project|self_signed_cert)\\.hpp")

file(GLOB_RECURSE TROVELA_TEST_CANDIDATES CONFIGURE_DEPENDS *.cpp)
set(TROVELA_WINDOWS_TEST_SOURCES)
foreach(file IN LISTS TROVELA_TEST_CANDIDATES)
  if(file MATCHES "/e2e/|/wine/|_posix\\.cpp$")
    continue()
  endif()
  file(READ ${file} text)
  if(text MATCHES "${TROVELA_POSIX_ONLY_TEST}")
    continue()
  endif()
  list(APPEND TROVELA_WINDOWS_TEST_SOURCES ${file})
endforeach()

add_executable(trovela_tests ${TROVELA_WINDOWS_TEST_SOURCES})
target_include_directories(trovela_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(trovela_tests PRIVATE trovela_lib trovela::warnings GTest::gtest
  GTest::gmock GTest::gtest_main)
target_compile_definitions(trovela_tests PRIVATE TROVELA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

# Wine with a prefix of its own under the build folder, without a display, without its
# debug chatter, and without offering to install Mono or Gecko on first start.
find_program(TROVELA_WINE NAMES wine REQUIRED)
set(TROVELA_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(TROVELA_WINE_COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
    WINEDEBUG=-all WINEPREFIX=${TROVELA_WINE_PREFIX} WINEDLLOVERRIDES=mscoree,mshtml=
    ${TROVELA_WINE})
set_target_properties(trovela_tests PROPERTIES CROSSCOMPILING_EMULATOR "${TROVELA_WINE_COMMAND}")

# The prefix is made once, before the first test run lists the tests: Wine's first start
# sets it up and several starts at once would race for it.
find_program(TROVELA_WINESERVER NAMES wineserver REQUIRED)
add_custom_command(
  OUTPUT ${TROVELA_WINE_PREFIX}/system.reg
  COMMAND ${TROVELA_WINE_COMMAND} wineboot --init
  COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${TROVELA_WINE_PREFIX} ${TROVELA_WINESERVER} --wait
  COMMENT "Setting up the Wine prefix ${TROVELA_WINE_PREFIX}"
  VERBATIM)
add_custom_target(trovela_wine_prefix DEPENDS ${TROVELA_WINE_PREFIX}/system.reg)
add_dependencies(trovela_tests trovela_wine_prefix)

gtest_discover_tests(trovela_tests
  DISCOVERY_TIMEOUT 300
  PROPERTIES LABELS wine TIMEOUT 300)
