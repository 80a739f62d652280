# The public root certificates the Windows program verifies HTTPS servers against: the set of
# Debian's ca-certificates package (Mozilla's roots, as the build machine selects them),
# compiled into the program when it is built.
set(TROVELA_CA_BUNDLE "/etc/ssl/certs/ca-certificates.crt" CACHE FILEPATH
    "PEM bundle of the root certificates built into the Windows program")
if(NOT EXISTS "${TROVELA_CA_BUNDLE}")
  message(FATAL_ERROR "No root certificate bundle at ${TROVELA_CA_BUNDLE}: install Debian's "
                      "ca-certificates package (scripts/setup.sh windows does)")
endif()

set(TROVELA_CA_ROOTS_SOURCE ${CMAKE_BINARY_DIR}/generated/embedded_ca_roots.cpp)
add_custom_command(
  OUTPUT ${TROVELA_CA_ROOTS_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DBUNDLE=${TROVELA_CA_BUNDLE} -DOUTPUT=${TROVELA_CA_ROOTS_SOURCE}
          -P ${CMAKE_CURRENT_LIST_DIR}/GenerateCaRoots.cmake
  DEPENDS ${TROVELA_CA_BUNDLE} ${CMAKE_CURRENT_LIST_DIR}/GenerateCaRoots.cmake
  COMMENT "Embedding the root certificates of ${TROVELA_CA_BUNDLE}"
  VERBATIM)
target_sources(trovela_code PRIVATE ${TROVELA_CA_ROOTS_SOURCE})
