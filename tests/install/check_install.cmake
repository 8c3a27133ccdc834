# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
# cmake --install with the prefix given only now: the program, its desktop
# entry naming it by full path, its icons and its manual page, nothing else.
include(${CMAKE_CURRENT_LIST_DIR}/installed_files.cmake)

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
marumi_expect_files("${installed}" "${MARUMI_INSTALLED_FILES};share/man/man1/marumi2.1")
marumi_check_icons("${PREFIX}")

# Quoted where the path holds a space.
set(exec "${PREFIX}/bin/marumi2")
if(exec MATCHES " ")
  set(exec "\"${exec}\"")
endif()
marumi_check_entry("${PREFIX}/share/applications/marumi2.desktop" "${exec}")
