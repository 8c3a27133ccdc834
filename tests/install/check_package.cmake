# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
# The deb target: marumi2_<version>_<arch>.deb with the installed files under
# /usr, owned by root with plain modes, the entry starting /usr/bin/marumi2,
# dependencies from shlibdeps plus a Japanese font, the maintainer from
# DEBEMAIL, the copyright file and changelog, and a program without RUNPATH.
include(${CMAKE_CURRENT_LIST_DIR}/installed_files.cmake)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE err
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed:\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
run(dpkg --print-architecture)
set(arch "${out}")
file(GLOB old "${BUILD_DIR}/*.deb")
if(old)
  file(REMOVE ${old})
endif()
run(${CMAKE_COMMAND} --build ${BUILD_DIR} --target deb)
file(GLOB debs RELATIVE "${BUILD_DIR}" "${BUILD_DIR}/*.deb")
if(NOT debs STREQUAL "marumi2_${VERSION}_${arch}.deb")
  message(FATAL_ERROR "the deb target made \"${debs}\", not marumi2_${VERSION}_${arch}.deb")
endif()
file(RENAME "${BUILD_DIR}/${debs}" "${OUT}/${debs}")
set(deb "${OUT}/${debs}")

# Control fields.
foreach(field_value "Package=marumi2" "Version=${VERSION}" "Architecture=${arch}" "Section=x11"
                    "Priority=optional" "Maintainer=$ENV{DEBEMAIL}")
  string(FIND "${field_value}" "=" at)
  string(SUBSTRING "${field_value}" 0 ${at} field)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${field_value}" ${at} -1 value)
  run(${DPKG_DEB} --field ${deb} ${field})
  if(NOT out STREQUAL value)
    message(FATAL_ERROR "${field}: \"${out}\", expected \"${value}\"")
  endif()
endforeach()
run(${DPKG_DEB} --field ${deb} Depends)
set(depends "${out}")
# The font, and what shlibdeps finds: the C library, Qt's widgets, xcb.
foreach(needed "fonts-ipafont-gothic | fonts-noto-cjk | fonts-vlgothic" "libc6 (>=" "libqt6widgets6 (>="
               "libxcb1 (>=")
  string(FIND "${depends}" "${needed}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "Depends lacks ${needed}: ${depends}")
  endif()
endforeach()
run(${DPKG_DEB} --info ${deb})
if(NOT out MATCHES "\n Description: [^\n]+\n [^\n]+")
  message(FATAL_ERROR "no description with a long part:\n${out}")
endif()

# Contents: every file root's, the program 0755, the rest 0644, folders 0755.
run(${DPKG_DEB} --contents ${deb})
string(REPLACE "\n" ";" lines "${out}")
set(files)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([-d])([-rwx]+) root/root +[0-9]+ [-0-9]+ [:0-9]+ \\./(.*)$")
    message(FATAL_ERROR "unexpected entry: ${line}")
  endif()
  set(kind "${CMAKE_MATCH_1}")
  set(mode "${CMAKE_MATCH_2}")
  set(path "${CMAKE_MATCH_3}")
  if(kind STREQUAL "d")
    set(expected rwxr-xr-x)
  elseif(path STREQUAL "usr/bin/marumi2")
    set(expected rwxr-xr-x)
  else()
    set(expected rw-r--r--)
  endif()
  if(NOT mode STREQUAL expected)
    message(FATAL_ERROR "${path}: mode ${mode}, expected ${expected}")
  endif()
  if(kind STREQUAL "-")
    string(REGEX REPLACE "^usr/" "" path "${path}")
    list(APPEND files "${path}")
  endif()
endforeach()
marumi_expect_files("${files}" "${MARUMI_INSTALLED_FILES};share/man/man1/marumi2.1.gz;share/doc/marumi2/copyright;share/doc/marumi2/changelog.gz")

run(${DPKG_DEB} --extract ${deb} ${OUT}/root)
marumi_check_icons("${OUT}/root/usr")
marumi_check_entry("${OUT}/root/usr/share/applications/marumi2.desktop" "/usr/bin/marumi2")
foreach(gzipped share/man/man1/marumi2.1.gz share/doc/marumi2/changelog.gz)
  file(READ "${OUT}/root/usr/${gzipped}" magic LIMIT 2 HEX)
  if(NOT magic STREQUAL "1f8b")
    message(FATAL_ERROR "${gzipped} is not gzipped")
  endif()
endforeach()

# The program finds its libraries where the system keeps them, and carries
# no compiler notes; it was linked with -z relro -z now.
run(readelf -d -S -l -W "${OUT}/root/usr/bin/marumi2")
foreach(unwanted "RUNPATH" "RPATH" " .comment ")
  string(FIND "${out}" "${unwanted}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "usr/bin/marumi2 has ${unwanted}")
  endif()
endforeach()
if(NOT out MATCHES "BIND_NOW" OR NOT out MATCHES "GNU_RELRO")
  message(FATAL_ERROR "usr/bin/marumi2 is not linked with -z relro -z now")
endif()

# The copyright file in the machine-readable format, everything under MIT.
file(READ "${OUT}/root/usr/share/doc/marumi2/copyright" copyright)
foreach(needed "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
               "\n\nFiles: *\nCopyright: 2026 the marumi2 developers\nLicense: MIT\n"
               "\n\nLicense: MIT\n Permission is hereby granted")
  string(FIND "${copyright}" "${needed}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the copyright file lacks \"${needed}\":\n${copyright}")
  endif()
endforeach()
