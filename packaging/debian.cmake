# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
# A Debian package of what `cmake --install` puts in place:
#   cmake --build build --target deb
# builds the program anew in build/deb-build with the hardening flags of
# dpkg-buildflags, and leaves marumi2_<version>_<arch>.deb in the build
# folder. Its dependencies are the shared libraries the program links
# (dpkg-shlibdeps, from dpkg-dev) and a Japanese font for the captions.
#
# The package needs a maintainer with an address. It is taken as Debian's own
# tools take it: DEBFULLNAME and DEBEMAIL from the environment at packing
# time, else MARUMI2_MAINTAINER given when configuring.

set(MARUMI2_MAINTAINER "" CACHE STRING
    "The package's Maintainer field, \"Name <address>\", when DEBFULLNAME/DEBEMAIL are not set")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(NOT MARUMI2_MAINTAINER STREQUAL "")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MARUMI2_MAINTAINER}")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "round rabbit clock that watches the mouse pointer")
set(CPACK_PACKAGE_DESCRIPTION [[
A small round mascot that sits above your windows: a pixel-art rabbit
turns its head toward the mouse pointer in eight directions and blinks
now and then, and a seven-segment clock shows the time under it. The
menu and dialogs are in Japanese, or in English where the desktop
speaks another language.

On Wayland the rabbit learns where the pointer is from KWin, through a
script it loads, or from GNOME Shell, through the extension this package
installs: in the form for GNOME Shell 45 and later (tested on 48 and 50),
or for GNOME Shell 43 and 44 where the package was built for those.]])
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
# What the staging folder still needs before packing: gzipped manual pages,
# the copyright file and changelog, no .comment section.
set(CPACK_MARUMI2_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/compress_man_pages.cmake
                            ${CMAKE_CURRENT_LIST_DIR}/debian_files.cmake)

# The source release: `cmake --build build --target package_source` makes
# marumi2-<version>.tar.gz in the build folder from exactly the files git
# tracks (see source_release.cmake, which CPack reads when it packs).
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION})
set(CPACK_SOURCE_IGNORE_FILES "")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/source_release.cmake)

include(CPack)

# Installing and packing need the program only, not the tests and benchmarks
# that `all` builds too.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(MARUMI_DEB_BUILD ${PROJECT_BINARY_DIR}/deb-build)
add_custom_target(deb
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/pack_deb.sh "${MARUMI2_MAINTAINER}"
  COMMAND ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${MARUMI_DEB_BUILD}
          -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DMARUMI2_DPKG_BUILDFLAGS=ON
          "-DMARUMI2_HOMEPAGE=${MARUMI2_HOMEPAGE}" "-DMARUMI2_MAINTAINER=${MARUMI2_MAINTAINER}"
  COMMAND ${CMAKE_COMMAND} --build ${MARUMI_DEB_BUILD} --target marumi2
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/pack_deb.sh "${MARUMI2_MAINTAINER}" ${CMAKE_CPACK_COMMAND}
          ${MARUMI_DEB_BUILD} ${PROJECT_BINARY_DIR}
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  COMMENT "Packing marumi2_${PROJECT_VERSION}_*.deb"
  VERBATIM)
