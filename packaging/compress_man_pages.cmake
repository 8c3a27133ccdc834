# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
# Runs in CPack between the staging install and packing: gzips each manual
# page as Debian keeps them, without a name or time stamp in the header, so
# the same page always gives the same bytes.
find_program(GZIP gzip REQUIRED)
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.[1-9]")
list(FILTER pages INCLUDE REGEX "/share/man/man[1-9]/[^/]+$")
foreach(page IN LISTS pages)
  execute_process(COMMAND ${GZIP} -9nf "${page}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${page} failed")
  endif()
endforeach()
