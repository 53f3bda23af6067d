# What `cmake --install` puts where, and the packages `cpack` makes:
# a .deb and a .tar.gz on Linux, a .zip of the exe on Windows.
include(GNUInstallDirs)

set(TAPEWREN_SUMMARY "TRS-80 Level I cassette to CAS converter")
# The long description; the summary is the package's synopsis line.
set(TAPEWREN_DESCRIPTION "tapewren turns a WAV recording of a TRS-80 Model I Level I cassette
(250 baud) into a CAS image: the tape's bytes, leader and sync byte
included, as emulators load them. It reads 8-bit and 16-bit PCM
recordings, mono or stereo, at any sample rate from 275 Hz up.
tapewren-check finds every Level I program on a recording or a CAS
image, verifies its addresses and checksum, lists BASIC programs and
extracts each program as a CAS image of its own. tapewren-write turns
CAS images, BASIC listings and machine code back into recordings that a
real Level I machine loads.")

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

if(WIN32)
  install(TARGETS tapewren tapewren-check tapewren-write RUNTIME DESTINATION .)
  # The zip's README opens with how to use the programs on Windows.
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/doc/windows.md TAPEWREN_WINDOWS_README)
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/README.md TAPEWREN_README)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/zip/README.md "${TAPEWREN_WINDOWS_README}${TAPEWREN_README}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS doc/windows.md README.md)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zip/README.md LICENSE ${TAPEWREN_MANUAL_HTML} DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  install(TARGETS tapewren tapewren-check tapewren-write RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES doc/tapewren.1 doc/tapewren-check.1 doc/tapewren-write.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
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
