file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
file(GLOB_RECURSE installed RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT installed)
set(expected
  bin/marumi2
  share/applications/marumi2.desktop
  share/icons/hicolor/128x128/apps/marumi2.png
  share/icons/hicolor/16x16/apps/marumi2.png
  share/icons/hicolor/22x22/apps/marumi2.png
  share/icons/hicolor/24x24/apps/marumi2.png
  share/icons/hicolor/256x256/apps/marumi2.png
  share/icons/hicolor/32x32/apps/marumi2.png
  share/icons/hicolor/48x48/apps/marumi2.png
  share/icons/hicolor/64x64/apps/marumi2.png)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed:\n  ${installed}\nexpected:\n  ${expected}")
endif()
file(READ ${PREFIX}/share/applications/marumi2.desktop entry)
foreach(line "Name=まるみ2" "Exec=marumi2" "Icon=marumi2" "Categories=Utility;Clock;")
  string(FIND "${entry}" "${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "desktop entry lacks ${line}")
  endif()
endforeach()
