# The C++ libraries of `trovela`, the program that runs the local commands (trovela::front_cxx_deps).
#
# Most of its start is the dynamic loader binding the C++ runtime's symbols, so it links the
# C++ runtime, fmt and yaml-cpp in when it can: Debian ships libyaml-cpp.a and the runtime's
# static archives, and scripts/static-fmt.sh builds libfmt.a from Debian's source package of the
# installed libfmt-dev into TROVELA_STATIC_FMT. Without that archive, and in sanitizer and
# fuzzing builds, the front links the shared libraries like the whole program does.
set(TROVELA_STATIC_FMT "${PROJECT_SOURCE_DIR}/build-deps/fmt"
    CACHE PATH "Prefix of the static fmt that scripts/static-fmt.sh builds")

add_library(trovela_front_cxx_deps INTERFACE)
add_library(trovela::front_cxx_deps ALIAS trovela_front_cxx_deps)

set(_trovela_static_fmt "${TROVELA_STATIC_FMT}/lib/libfmt.a")
set(_trovela_static_fmt_config "${TROVELA_STATIC_FMT}/lib/cmake/fmt/fmt-config-version.cmake")
find_library(TROVELA_STATIC_YAML_CPP libyaml-cpp.a)
set(TROVELA_FRONT_STATIC OFF)
set(_trovela_front_why "")
if(TROVELA_SANITIZE OR TROVELA_FUZZ)
  set(_trovela_front_why "a sanitizer or fuzzing build")
elseif(NOT EXISTS "${_trovela_static_fmt}" OR NOT EXISTS "${_trovela_static_fmt_config}")
  set(_trovela_front_why "no ${_trovela_static_fmt} (scripts/static-fmt.sh builds it)")
elseif(NOT TROVELA_STATIC_YAML_CPP)
  set(_trovela_front_why "no libyaml-cpp.a")
else()
  # The archive is compiled against the installed headers, so it must be their release.
  file(STRINGS "${_trovela_static_fmt_config}" _trovela_static_fmt_version
       REGEX "^set\\(PACKAGE_VERSION \"")
  string(REGEX REPLACE ".*\"(.*)\".*" "\\1" _trovela_static_fmt_version
         "${_trovela_static_fmt_version}")
  if(NOT _trovela_static_fmt_version VERSION_EQUAL fmt_VERSION)
    set(_trovela_front_why "${_trovela_static_fmt} is fmt ${_trovela_static_fmt_version}, \
the installed headers are ${fmt_VERSION} (run scripts/static-fmt.sh again)")
  else()
    set(TROVELA_FRONT_STATIC ON)
  endif()
endif()

if(TROVELA_FRONT_STATIC)
  add_library(trovela_static_fmt STATIC IMPORTED)
  set_target_properties(trovela_static_fmt PROPERTIES IMPORTED_LOCATION "${_trovela_static_fmt}")
  add_library(trovela_static_yaml_cpp STATIC IMPORTED)
  set_target_properties(trovela_static_yaml_cpp PROPERTIES
    IMPORTED_LOCATION "${TROVELA_STATIC_YAML_CPP}")
  target_link_libraries(trovela_front_cxx_deps INTERFACE trovela_static_fmt trovela_static_yaml_cpp)
  target_link_options(trovela_front_cxx_deps INTERFACE -static-libstdc++ -static-libgcc)
  message(STATUS "trovela (the local commands) links the C++ runtime, fmt and yaml-cpp in")
else()
  target_link_libraries(trovela_front_cxx_deps INTERFACE trovela::cxx_deps)
  message(STATUS "trovela (the local commands) links the shared C++ libraries: ${_trovela_front_why}")
endif()
