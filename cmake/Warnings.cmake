# Warnings and sanitizers apply to our own targets only, never to the libraries we link.
add_library(trovela_warnings INTERFACE)
add_library(trovela::warnings ALIAS trovela_warnings)
target_compile_options(trovela_warnings INTERFACE -Wall -Wextra)

# Warnings stop only our own development and CI builds (scripts/test.sh turns this on): a
# user's compiler, newer or older than ours, may warn where we never could check, and that
# must not keep them from building a release.
if(TROVELA_WERROR)
  target_compile_options(trovela_warnings INTERFACE -Werror -Wno-error=deprecated-declarations)
endif()

if(TROVELA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The fuzz targets need clang's libFuzzer; everything they call is instrumented for coverage
# and checked by the sanitizers, and a finding of UndefinedBehaviorSanitizer stops the run.
if(TROVELA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TROVELA_FUZZ needs clang: configure with CC=clang CXX=clang++ (scripts/fuzz.sh does)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# GCC 12 reports -Wrestrict on std::string concatenation that it inlines at -O3 (GCC bug
# 105329, fixed in GCC 13); the warning there says nothing about our code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(trovela_warnings INTERFACE -Wno-restrict)
endif()
