# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
# Runs the generator into OUT and compares its pictures with the committed ones.
file(REMOVE_RECURSE "${OUT}")
execute_process(
  COMMAND "${GENERATOR}" --assets "${ASSETS}" --out "${OUT}"
  RESULT_VARIABLE result
  ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the generator failed:\n${errors}")
endif()
file(GLOB produced RELATIVE "${OUT}" "${OUT}/*")
foreach(name IN LISTS produced)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUT}/${name}" "${ASSETS}/${name}"
    RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "assets/${name} is not what the sources in assets/ make.\n"
                        "  run: cmake --build build --target assets")
  endif()
endforeach()
