# The Windows download, made by `cpack` in build-windows/: trovela-<version>-windows-x64.zip
# holding one folder with trovela.exe, the README and the licence notices of everything linked
# into the program (the libraries' copyright files from their Debian source packages, and
# those of the MinGW-w64 runtime and GCC's runtime libraries).
install(TARGETS trovela RUNTIME DESTINATION .)
install(FILES README.md DESTINATION .)
# GoogleTest builds only the test program.
install(DIRECTORY ${TROVELA_WINDOWS_DEPS}/share/licenses/ DESTINATION licenses
        PATTERN googletest EXCLUDE)
foreach(runtime mingw-w64-common gcc-mingw-w64-base)
  if(EXISTS /usr/share/doc/${runtime}/copyright)
    install(FILES /usr/share/doc/${runtime}/copyright DESTINATION licenses/${runtime})
  endif()
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME trovela)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME trovela-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
