# Installation and the Debian package.
#
#   cmake --install build --prefix P     P/bin/drav, P/share/drav/lib (the
#                                        standard library, when there is one),
#                                        P/share/doc/drav (README.md, docs/,
#                                        examples/, editors/, the copyright
#                                        and changelog), P/share/man/man1
#   cd build && cpack -G DEB             drav_VERSION_ARCH.deb (prefix /usr)
#
# The documentation keeps the layout of the source tree, so that the
# README's links work in the installed copy too.
include(GNUInstallDirs)

# Folders made on the way get the usual modes whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(DRAV_PACKAGE_MAINTAINER "DRAV maintainers <maintainers@drav.invalid>"
  CACHE STRING "Maintainer field of the Debian package")

# The man page and the changelog are installed compressed, as Debian wants
# them: gzip -9n, with no name or time stamp inside, so that the same
# source gives the same file.
find_program(DRAV_GZIP gzip REQUIRED)
set(DRAV_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
configure_file(packaging/changelog.in ${DRAV_PACKAGING_DIR}/changelog @ONLY)
configure_file(docs/drav.1 ${DRAV_PACKAGING_DIR}/drav.1 COPYONLY)
foreach(page changelog drav.1)
  execute_process(COMMAND ${DRAV_GZIP} -9nf ${DRAV_PACKAGING_DIR}/${page} RESULT_VARIABLE gzip_status)
  if(NOT gzip_status EQUAL 0)
    message(FATAL_ERROR "gzip ${DRAV_PACKAGING_DIR}/${page} failed: ${gzip_status}")
  endif()
endforeach()

install(TARGETS drav RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The standard library modules, when the source tree has any.
file(GLOB DRAV_STDLIB_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/stdlib/*.DRAV)
if(DRAV_STDLIB_FILES)
  install(FILES ${DRAV_STDLIB_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/drav/lib)
endif()

install(FILES ${DRAV_PACKAGING_DIR}/drav.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md packaging/copyright ${DRAV_PACKAGING_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES docs/language.md docs/stdlib.md docs/behaviour.md docs/architecture.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
# The editor support the README points to: the Vim syntax and the VS Code
# folder extension, to copy or link into an editor's own folders.
install(DIRECTORY editors DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The examples as a user runs them: each folder's main.DRAV and data, not
# the expected output the tests compare with.
install(DIRECTORY examples DESTINATION ${CMAKE_INSTALL_DOCDIR}
  PATTERN "expected.*" EXCLUDE
  PATTERN "contacts.txt" EXCLUDE PATTERN "*.packed" EXCLUDE PATTERN "*.unpacked" EXCLUDE)

set(CPACK_PACKAGE_NAME drav)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${DRAV_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "console interpreter of the DRAV 3 scripting language")
set(CPACK_PACKAGE_DESCRIPTION
  "DRAV is a small, dynamically typed scripting language. drav runs the
program main.DRAV of the current folder, or, where there is none, writes
its interactive console script there. Scripts get strings, integers,
floats, lists, byte arrays, functions and classes, file-system access,
Base64, an LZ77 codec and a pixel window.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION interpreters)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries drav links against, as dpkg-shlibdeps finds them. Line
# editing (libedit) and the pixel window (GLFW, OpenGL) are opened with the
# dynamic loader when first used, so they are not dependencies: line editing
# is wanted at almost every console, the window only by some scripts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libedit2")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libglfw3, libgl1")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
