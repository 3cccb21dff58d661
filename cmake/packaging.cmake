# The .deb and .tar.gz packages: `cpack -G DEB` and `cpack -G TGZ` in the build directory.

set(CPACK_PACKAGE_NAME kovalix)
set(CPACK_PACKAGE_VENDOR "The Kovalix developers")
set(CPACK_PACKAGE_CONTACT "The Kovalix developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "Kovalix imports the files waiting in a bulletin-board system's input directory: it moves each \
file that the directory's FILES.BBS lists to the file area's directory, appends one fixed-column \
line per moved file to an RBBS-style master directory file, and rewrites FILES.BBS with the \
entries that were not moved. It is a DOS program built for Linux: the same console text, files \
and bytes, without its old ways to lose data.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_LICENSE MIT)
# The binary's library dependencies, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
