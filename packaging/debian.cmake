# A Debian package of what `cmake --install` puts in place:
#   cmake --build build --target deb
# builds the program alone and leaves marumi2_<version>_<arch>.deb in the
# build folder (`cpack -G DEB` there does the same once the program is
# built). Its dependencies are the shared libraries the program links
# (dpkg-shlibdeps, from dpkg-dev) and a Japanese font for the captions.

set(MARUMI2_MAINTAINER "marumi2 developers" CACHE STRING
    "The package's Maintainer field: Name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${MARUMI2_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "round rabbit clock that watches the mouse pointer")
set(CPACK_PACKAGE_DESCRIPTION [[
A small round mascot that sits above your windows: a pixel-art rabbit
turns its head toward the mouse pointer in eight directions and blinks
now and then, and a seven-segment clock shows the time under it. The
menu and dialogs are in Japanese.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The install rules then see /usr as their prefix, and the desktop entry's
# Exec names /usr/bin/marumi2 rather than the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic | fonts-noto-cjk | fonts-vlgothic")
# Debian compresses manual pages; man reads either.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/compress_man_pages.cmake)

include(CPack)

# Installing and packing need the program only, not the tests and benchmarks
# that `all` builds too.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
add_custom_target(deb
  COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  COMMENT "Packing marumi2_${PROJECT_VERSION}_*.deb"
  VERBATIM)
add_dependencies(deb marumi2)
