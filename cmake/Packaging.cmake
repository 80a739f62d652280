# What `cmake --install` puts beside the binary, and the Debian package (`cpack -G DEB`).
#
# The manual page, the configuration schemas and the completion scripts are written at build
# time by a small program linked with trovela's own library, from the same tables as
# `--help`, `trovela schema` and `trovela completions`, so the installed copies never drift.
include(GNUInstallDirs)

# zsh reads completions from its $fpath: Debian's zsh looks in
# /usr/share/zsh/vendor-completions for packages and /usr/local/share/zsh/site-functions for
# local installs.
# -DTROVELA_ZSH_COMPLETION_DIR=... chooses another folder; otherwise it follows the prefix,
# also when a build folder is configured again with another one.
if(DEFINED TROVELA_ZSH_COMPLETION_DIR)
  set(_trovela_zsh_dir "${TROVELA_ZSH_COMPLETION_DIR}")
elseif(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(_trovela_zsh_dir "${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions")
else()
  set(_trovela_zsh_dir "${CMAKE_INSTALL_DATADIR}/zsh/site-functions")
endif()

# The build step runs a program of this build, which a cross build cannot.
if(NOT CMAKE_CROSSCOMPILING)
  add_executable(trovela-install-data tools/install-data/write_install_data.cpp)
  target_link_libraries(trovela-install-data PRIVATE trovela_lib trovela::warnings)

  set(_trovela_data "${CMAKE_CURRENT_BINARY_DIR}/install-data")
  set(_trovela_data_files
      "${_trovela_data}/man/man1/trovela.1"
      "${_trovela_data}/trovela/trovela.schema.json"
      "${_trovela_data}/trovela/trovela.local.schema.json"
      "${_trovela_data}/completions/trovela.bash"
      "${_trovela_data}/completions/_trovela"
      "${_trovela_data}/completions/trovela.fish")
  add_custom_command(
    OUTPUT ${_trovela_data_files}
    COMMAND trovela-install-data "${_trovela_data}"
    DEPENDS trovela-install-data
    COMMENT "Writing the manual page, the configuration schemas and the completion scripts"
    VERBATIM)
  add_custom_target(trovela-data ALL DEPENDS ${_trovela_data_files})

  install(FILES "${_trovela_data}/man/man1/trovela.1"
          DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  install(FILES "${_trovela_data}/trovela/trovela.schema.json"
                "${_trovela_data}/trovela/trovela.local.schema.json"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/trovela")
  install(FILES "${_trovela_data}/completions/trovela.bash"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions"
          RENAME trovela)
  install(FILES "${_trovela_data}/completions/_trovela"
          DESTINATION "${_trovela_zsh_dir}")
  install(FILES "${_trovela_data}/completions/trovela.fish"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d")
endif()

# The Debian package installs under the prefix the build was configured with (configure
# with -DCMAKE_INSTALL_PREFIX=/usr for a package, as the README shows), so that the schema
# path the wizard writes and the zsh folder above fit the installed files.
set(CPACK_PACKAGE_NAME "trovela")
set(CPACK_PACKAGE_VENDOR "trovela")
set(CPACK_PACKAGE_CONTACT "trovela developers <trovela@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Release tool: version bump, build, upload and Discord announcement in one command")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "devel")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The shared libraries' packages, found by dpkg-shlibdeps (package dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
