# Run by cpack on the staged files before it builds a package: for the .deb only, the files Debian
# asks of a package (the copyright file and the changelog in the documentation directory, the
# manual page compressed) and the logrotate file in /etc, not below the package's prefix. The
# other packages and `cmake --install` keep the plain manual page, and the configuration files
# below their prefix.

if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(staged "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${staged}/${CPACK_KOVALIX_DOCDIR}")
find_program(gzip gzip REQUIRED)

# -n leaves the name and time out of the header, so the same files give the same package.
function(kovalix_gzip source target)
  execute_process(COMMAND "${gzip}" -9 -n -c "${source}" OUTPUT_FILE "${target}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()

file(COPY_FILE "${CPACK_KOVALIX_DEBIAN_DIR}/copyright" "${doc}/copyright")
# The changelog is signed by the package's maintainer, who may be chosen when cpack runs.
set(KOVALIX_DEBIAN_MAINTAINER "${CPACK_DEBIAN_PACKAGE_MAINTAINER}")
configure_file("${CPACK_KOVALIX_CHANGELOG}" "${CPACK_KOVALIX_DEBIAN_DIR}/changelog" @ONLY)
kovalix_gzip("${CPACK_KOVALIX_DEBIAN_DIR}/changelog" "${doc}/changelog.gz")
set(page "${staged}/${CPACK_KOVALIX_MANDIR}/man1/kovalix.1")
kovalix_gzip("${page}" "${page}.gz")
file(REMOVE "${page}")

file(MAKE_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}/etc")
file(RENAME "${staged}/${CPACK_KOVALIX_SYSCONFDIR}/logrotate.d" "${CPACK_TEMPORARY_DIRECTORY}/etc/logrotate.d")
file(REMOVE_RECURSE "${staged}/${CPACK_KOVALIX_SYSCONFDIR}")
