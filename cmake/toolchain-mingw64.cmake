# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (package g++-mingw-w64-x86-64-posix).
# The posix thread model is the one whose libstdc++ has std::thread and std::mutex.
# Libraries are looked up in the MinGW system root and in the static prefix that
# scripts/windows-deps.sh builds (TROVELA_WINDOWS_DEPS, passed on the command line or in the
# environment), never on the build machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TROVELA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TROVELA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TROVELA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TROVELA_MINGW_TRIPLET}-windres)

if(NOT TROVELA_WINDOWS_DEPS AND DEFINED ENV{TROVELA_WINDOWS_DEPS})
  set(TROVELA_WINDOWS_DEPS "$ENV{TROVELA_WINDOWS_DEPS}")
endif()
# try_compile projects see this file again; they need the same roots.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TROVELA_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${TROVELA_MINGW_TRIPLET})
if(TROVELA_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${TROVELA_WINDOWS_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
