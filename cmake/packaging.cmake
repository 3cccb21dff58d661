# The .deb and .tar.gz packages: `cpack -G DEB` and `cpack -G TGZ` in the build directory.

set(CPACK_PACKAGE_NAME kovalix)
set(CPACK_PACKAGE_VENDOR "The Kovalix developers")
# Whoever builds the .deb is its maintainer; without one, the package names the developers, who have
# no address of their own (lintian's malformed-contact).
set(KOVALIX_MAINTAINER "" CACHE STRING "The .deb's maintainer: \"Name <address>\"")
if(KOVALIX_MAINTAINER)
  set(KOVALIX_DEBIAN_MAINTAINER "${KOVALIX_MAINTAINER}")
else()
  set(KOVALIX_DEBIAN_MAINTAINER "The Kovalix developers <>")
endif()
set(CPACK_PACKAGE_CONTACT "${KOVALIX_DEBIAN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KOVALIX_DEBIAN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Wrapped at 80 columns, as the package's long description is shown as it is written.
set(CPACK_PACKAGE_DESCRIPTION [[
Kovalix imports the files waiting in a bulletin-board system's input
directory: it moves each file that the directory's FILES.BBS lists to the file
area's directory, appends one fixed-column line per moved file to an
RBBS-style master directory file, and rewrites FILES.BBS with the entries that
were not moved. It is a DOS program built for Linux: the same console text,
files and bytes, without its old ways to lose data.]])
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_LICENSE MIT)
# The binary's library dependencies, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The .deb's copyright file, in the machine-readable format, made from LICENSE: its copyright line,
# then the text after it as the licence's, each line indented by one blank and each empty line a
# lone dot.
file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSE" license_lines)
list(FILTER license_lines INCLUDE REGEX "^Copyright ")
list(GET license_lines 0 copyright_line)
string(REGEX REPLACE "^Copyright \\(C\\) " "" KOVALIX_COPYRIGHT "${copyright_line}")
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" license)
string(FIND "${license}" "${copyright_line}" at)
string(LENGTH "${copyright_line}" length)
math(EXPR at "${at} + ${length}")
string(SUBSTRING "${license}" ${at} -1 license)
string(STRIP "${license}" license)
# Twice, for two empty lines in a row.
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " KOVALIX_LICENSE_TEXT " ${license}")
set(CPACK_KOVALIX_DEBIAN_DIR "${PROJECT_BINARY_DIR}/debian")
configure_file(cmake/debian/copyright.in "${CPACK_KOVALIX_DEBIAN_DIR}/copyright" @ONLY)
set(CPACK_KOVALIX_CHANGELOG "${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in")
set(CPACK_KOVALIX_DOCDIR "${CMAKE_INSTALL_DOCDIR}")
set(CPACK_KOVALIX_MANDIR "${CMAKE_INSTALL_MANDIR}")
set(CPACK_KOVALIX_SYSCONFDIR "${CMAKE_INSTALL_SYSCONFDIR}")
# The installed program gets CAP_LEASE from the postinst, with setcap from libcap2-bin.
set(KOVALIX_DEB_PROGRAM "/usr/${CMAKE_INSTALL_BINDIR}/kovalix")
configure_file(cmake/debian/postinst.in "${CPACK_KOVALIX_DEBIAN_DIR}/postinst" @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcap2-bin")
# The files in /etc are the sysop's to change: an upgrade keeps the changes.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/cmake/debian/conffiles"
                                       "${CPACK_KOVALIX_DEBIAN_DIR}/postinst")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/debian/package_files.cmake")

include(CPack)
