# What `cmake --install` puts where, and the packages `cpack` makes:
# a .deb and a .tar.gz on Linux, a .zip of the exe on Windows.
include(GNUInstallDirs)

set(TAPEWREN_SUMMARY "TRS-80 cassette tools: convert, check, recover and write tapes")
# The long description; the summary is the package's synopsis line.
set(TAPEWREN_DESCRIPTION "tapewren turns a WAV recording of a TRS-80 Model I Level I cassette
(250 baud) into a CAS image: the tape's bytes, leader and sync byte
included, as emulators load them.
tapewren-check finds every program on a recording of any common
container or on a CAS image (Level I at 250 baud, Level II and Model III
at 500 and 1500 baud), verifies it, says where a damaged one breaks, and
gets back what it can; it lists and extracts each program.
tapewren-write turns CAS images, BASIC listings and machine code back
into recordings for the machine's cassette input, or CAS images.")

# The manual pages as HTML, for the zip, where mandoc is found.
find_program(TAPEWREN_MANDOC mandoc)
set(TAPEWREN_MANUAL_HTML)
if(TAPEWREN_MANDOC)
  foreach(page tapewren tapewren-check tapewren-write)
    add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${page}.html
      COMMAND ${TAPEWREN_MANDOC} -T html -O style=none ${CMAKE_CURRENT_SOURCE_DIR}/doc/${page}.1
              > ${CMAKE_CURRENT_BINARY_DIR}/${page}.html
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/doc/${page}.1 VERBATIM)
    list(APPEND TAPEWREN_MANUAL_HTML ${CMAKE_CURRENT_BINARY_DIR}/${page}.html)
  endforeach()
  add_custom_target(manual_html ALL DEPENDS ${TAPEWREN_MANUAL_HTML})
elseif(WIN32)
  message(STATUS "mandoc not found: the zip holds no manual pages as HTML")
endif()

# The page, where the web target has built it (cmake/web.cmake): the
# packages carry it.
set(TAPEWREN_WEB_PAGE ${CMAKE_BINARY_DIR}/web/tapewren.html CACHE FILEPATH "The page the web target builds")

if(WIN32)
  install(TARGETS tapewren tapewren-check tapewren-write RUNTIME DESTINATION .)
  # In the zip beside the manual's tapewren.html, under a name of its own.
  set(zip_page "")
  if(EXISTS ${TAPEWREN_WEB_PAGE})
    install(FILES ${TAPEWREN_WEB_PAGE} DESTINATION . RENAME tapewren-page.html)
    set(zip_page "  tapewren-page.html    the checker and the writer, in any browser\n")
  endif()
  # The zip is whole, or a build says it goes without: what it would lack,
  # each with the command that brings it.
  option(TAPEWREN_LEAN_ZIP "A Windows zip without the codecs or the HTML manual pages, its README saying so" OFF)
  set(zip_missing)
  set(zip_lacks)
  if(NOT TAPEWREN_SNDFILE_FOUND)
    list(APPEND zip_missing "the codecs: bash cmake/windows-sndfile.sh DEPS, then configure with -DTAPEWREN_SNDFILE_PREFIX=DEPS")
    string(APPEND zip_lacks "This build reads no FLAC, MP3, Ogg, AIFF, RF64 or Wave64 file, and no\nWAV file but 8 and 16-bit PCM: convert the others to 16-bit WAV first.\n")
    set(zip_formats "from 8 and 16-bit PCM WAV recordings of any rate, or CAS images.")
  else()
    set(zip_formats "from WAV recordings of any depth, FLAC, MP3, Ogg Vorbis and Opus, AIFF,\nRF64 and Wave64, or CAS images.")
  endif()
  if(TAPEWREN_MANDOC)
    set(zip_manuals "  tapewren.html         the manual pages, for any browser\n  tapewren-check.html\n  tapewren-write.html\n")
  else()
    list(APPEND zip_missing "the manual pages as HTML: mandoc (Debian: apt-get install mandoc)")
    string(APPEND zip_lacks "This build holds no manual pages; each program's --help lists its\noptions.\n")
    set(zip_manuals "")
  endif()
  # A blank line after the list; what the build lacks, in a paragraph after it.
  if(zip_lacks)
    set(zip_lacks "\n${zip_lacks}\n")
  else()
    set(zip_lacks "\n")
  endif()
  # The zip's README: for Windows users, with CR LF line ends.
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/doc/windows-readme.txt zip_readme)
  string(REPLACE "@TAPEWREN_VERSION@" "${PROJECT_VERSION}" zip_readme "${zip_readme}")
  string(REPLACE "@TAPEWREN_ZIP_MANUALS@\n" "${zip_manuals}" zip_readme "${zip_readme}")
  string(REPLACE "@TAPEWREN_ZIP_LACKS@\n" "${zip_lacks}" zip_readme "${zip_readme}")
  string(REPLACE "@TAPEWREN_ZIP_PAGE@\n" "${zip_page}" zip_readme "${zip_readme}")
  string(REPLACE "@TAPEWREN_ZIP_FORMATS@" "${zip_formats}" zip_readme "${zip_readme}")
  string(REPLACE "\n" "\r\n" zip_readme "${zip_readme}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/zip/README.txt "${zip_readme}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS doc/windows-readme.txt)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zip/README.txt LICENSE ${TAPEWREN_MANUAL_HTML} DESTINATION .)
  if(zip_missing AND NOT TAPEWREN_LEAN_ZIP)
    list(JOIN zip_missing "; " zip_missing)
    set(CPACK_TAPEWREN_REFUSAL "the zip would lack ${zip_missing}; or configure with -DTAPEWREN_LEAN_ZIP=ON for a zip without them")
    set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/zip_refusal.cmake)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  install(TARGETS tapewren tapewren-check tapewren-write RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES doc/tapewren.1 doc/tapewren-check.1 doc/tapewren-write.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${TAPEWREN_WEB_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/tapewren OPTIONAL)
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_DEBIAN_PACKAGE_NAME tapewren)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The TAPEWREN developers <tapewren@users.noreply.invalid>")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${TAPEWREN_DESCRIPTION}")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends from the binary's libraries
  set(CPACK_STRIP_FILES ON)
  # Debian wants the manual page compressed, a copyright file and a changelog.
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_files.cmake)
endif()

set(CPACK_PACKAGE_NAME tapewren)
set(CPACK_PACKAGE_VENDOR "The TAPEWREN developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${TAPEWREN_SUMMARY}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
if(WIN32)
  set(CPACK_PACKAGE_FILE_NAME tapewren-${PROJECT_VERSION}-win64)
endif()
set(CPACK_SOURCE_DIR_FOR_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR})
include(CPack)
