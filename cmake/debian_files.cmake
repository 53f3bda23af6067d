# Run by cpack after the staging install, before packing: for the .deb the
# manual page is compressed and the copyright file and changelog are added.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.1")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(GLOB_RECURSE everything LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(docs "${everything}")
list(FILTER docs INCLUDE REGEX "/share/doc/tapewren$")
foreach(doc IN LISTS docs)
  file(READ "${CPACK_SOURCE_DIR_FOR_SCRIPTS}/LICENSE" licence)
  string(REGEX REPLACE "\n\n" "\n.\n" licence_body "${licence}")
  string(REGEX REPLACE "\n" "\n " licence_body "${licence_body}")
  file(WRITE "${doc}/copyright"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: tapewren

Files: *
Copyright: 2026 The TAPEWREN developers
License: Expat
 ${licence_body}
")
  file(WRITE "${doc}/changelog"
"tapewren (${CPACK_PACKAGE_VERSION}) unstable; urgency=low

  * Release ${CPACK_PACKAGE_VERSION}.

 -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  Tue, 22 Dec 2026 00:00:00 +0000
")
  execute_process(COMMAND gzip -9nf "${doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
