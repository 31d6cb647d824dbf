# Install rules and packages.
#
#   native build:   cmake --install puts bin/konvtal, share/man/man1/konvtal.1
#                   and under share/doc/konvtal the README, the examples, the
#                   copyright (with the licence) and the changelog in
#                   Debian's formats; cpack makes konvtal_<version>_<arch>.deb,
#                   which also holds share/lintian/overrides/konvtal
#   Windows build:  cmake --install puts KONVTAL.exe, README.md, CHANGELOG.md,
#                   LICENSE.txt, WINDOWS.txt and examples/ side by side;
#                   cpack makes konvtal-<version>-win64.zip
#
# The version is the project's, set once by project() in CMakeLists.txt.

include(GNUInstallDirs)

set(KONVTAL_PACKAGE_MAINTAINER "KONVTAL developers <konvtal@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME konvtal)
set(CPACK_PACKAGE_VENDOR "KONVTAL developers")
set(CPACK_PACKAGE_CONTACT "${KONVTAL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VERSION_MAJOR "${PROJECT_VERSION_MAJOR}")
set(CPACK_PACKAGE_VERSION_MINOR "${PROJECT_VERSION_MINOR}")
set(CPACK_PACKAGE_VERSION_PATCH "${PROJECT_VERSION_PATCH}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "convert Statistikbanken ASB files into AREMOS command files")
# Lines of the Debian description, wrapped as dpkg shows them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "KONVTAL reads an ASB data file fetched from Statistikbanken and a name\n"
  "file that pairs series codes with mnemonic AREMOS names, and writes an\n"
  "AREMOS command file: every data line copied byte for byte, with its\n"
  "series code replaced by the mnemonic name. Codes the name file does not\n"
  "know are copied unchanged and reported in the error log Fejl.lst. An\n"
  "earlier output file is kept under a backup name stamped with the date\n"
  "and time.")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_VERBATIM_VARIABLES TRUE)

if(WIN32)
  # Everything at the top of the zip: unpack it anywhere and run KONVTAL.exe.
  install(TARGETS konvtal RUNTIME DESTINATION .)
  install(FILES "${PROJECT_SOURCE_DIR}/README.md"
                "${PROJECT_SOURCE_DIR}/CHANGELOG.md"
                "${PROJECT_SOURCE_DIR}/doc/WINDOWS.txt"
          DESTINATION .)
  # Named so that Windows opens it with a text editor.
  install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION . RENAME LICENSE.txt)
  install(DIRECTORY "${PROJECT_SOURCE_DIR}/examples/" DESTINATION examples)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_PACKAGE_FILE_NAME "konvtal-${PROJECT_VERSION}-win64")
else()
  install(TARGETS konvtal RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

  # The manual page with the version filled in, and Debian's copyright and
  # changelog made from LICENSE and CHANGELOG.md.  The manual page and the
  # changelog are packed the Debian way (gzip -9n: no name or time stamp)
  # where gzip is at hand.
  # Its date is the one of this version's section in CHANGELOG.md.
  string(REPLACE "." "\\." KONVTAL_VERSION_PATTERN "${PROJECT_VERSION}")
  file(STRINGS "${PROJECT_SOURCE_DIR}/CHANGELOG.md" KONVTAL_RELEASE_HEADING
       REGEX "^## ${KONVTAL_VERSION_PATTERN} \\([0-9]+-[0-9]+-[0-9]+")
  if(NOT KONVTAL_RELEASE_HEADING MATCHES "\\(([0-9]+-[0-9]+-[0-9]+)")
    message(FATAL_ERROR "CHANGELOG.md has no section '## ${PROJECT_VERSION} (YYYY-MM-DD)'")
  endif()
  set(KONVTAL_RELEASE_DATE "${CMAKE_MATCH_1}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${PROJECT_SOURCE_DIR}/CHANGELOG.md")
  configure_file("${PROJECT_SOURCE_DIR}/doc/konvtal.1.in"
                 "${PROJECT_BINARY_DIR}/man/konvtal.1" @ONLY)
  set(KONVTAL_DEBIAN_DOCS "${PROJECT_BINARY_DIR}/debian-docs")
  add_custom_command(
    OUTPUT "${KONVTAL_DEBIAN_DOCS}/copyright" "${KONVTAL_DEBIAN_DOCS}/changelog"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${KONVTAL_DEBIAN_DOCS}"
    COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
            "-DOUTPUT_DIR=${KONVTAL_DEBIAN_DOCS}" "-DVERSION=${PROJECT_VERSION}"
            "-DMAINTAINER=${KONVTAL_PACKAGE_MAINTAINER}"
            -P "${PROJECT_SOURCE_DIR}/cmake/debian-docs.cmake"
    DEPENDS "${PROJECT_SOURCE_DIR}/cmake/debian-docs.cmake"
            "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/CHANGELOG.md"
    COMMENT "Writing the Debian copyright and changelog"
    VERBATIM)

  find_program(KONVTAL_GZIP gzip)
  mark_as_advanced(KONVTAL_GZIP)
  # The file to install for `file`: `file`.gz, made at build time, or where
  # gzip is missing `file` itself.
  function(konvtal_packed file out)
    if(KONVTAL_GZIP)
      add_custom_command(
        OUTPUT "${file}.gz"
        COMMAND "${KONVTAL_GZIP}" -9 -n -k -f "${file}"
        DEPENDS "${file}"
        COMMENT "Packing ${file}"
        VERBATIM)
      set(${out} "${file}.gz" PARENT_SCOPE)
    else()
      set(${out} "${file}" PARENT_SCOPE)
    endif()
  endfunction()
  konvtal_packed("${PROJECT_BINARY_DIR}/man/konvtal.1" KONVTAL_MANUAL_PAGE)
  konvtal_packed("${KONVTAL_DEBIAN_DOCS}/changelog" KONVTAL_CHANGELOG)
  add_custom_target(konvtal_docs ALL
    DEPENDS "${KONVTAL_MANUAL_PAGE}" "${KONVTAL_CHANGELOG}"
            "${KONVTAL_DEBIAN_DOCS}/copyright")

  install(FILES "${KONVTAL_MANUAL_PAGE}"
          DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${KONVTAL_CHANGELOG}"
                "${KONVTAL_DEBIAN_DOCS}/copyright"
          DESTINATION "${CMAKE_INSTALL_DOCDIR}")
  # The lintian override belongs to the Debian package alone: it is a
  # component of its own that a plain `cmake --install` leaves out and the
  # package adds (CPACK_INSTALL_CMAKE_PROJECTS below).
  install(FILES "${PROJECT_SOURCE_DIR}/cmake/konvtal.lintian-overrides"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides"
          RENAME konvtal COMPONENT debian EXCLUDE_FROM_ALL)
  # The batch file is for Windows only.
  install(DIRECTORY "${PROJECT_SOURCE_DIR}/examples/"
          DESTINATION "${CMAKE_INSTALL_DOCDIR}/examples"
          PATTERN "*.bat" EXCLUDE)

  set(CPACK_GENERATOR DEB)
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/"
      "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KONVTAL_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The libraries the program links against, as dpkg-shlibdeps (dpkg-dev)
  # finds them; without it, the C and C++ runtimes by name.
  find_program(KONVTAL_DPKG_SHLIBDEPS dpkg-shlibdeps)
  mark_as_advanced(KONVTAL_DPKG_SHLIBDEPS)
  if(KONVTAL_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
  endif()
endif()

include(CPack)
