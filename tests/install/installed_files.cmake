# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
# What an install puts under its prefix, shared by the install and package
# checks, and the checks both make of the files themselves.

set(MARUMI_ICON_SIZES 16 22 24 32 48 64 128 256)
set(MARUMI_INSTALLED_FILES bin/marumi2 share/applications/marumi2.desktop
    # The GNOME Shell extension, for the pointer on GNOME's Wayland sessions.
    share/gnome-shell/extensions/marumi2-pointer@marumi2/extension.js
    share/gnome-shell/extensions/marumi2-pointer@marumi2/metadata.json)
foreach(size IN LISTS MARUMI_ICON_SIZES)
  list(APPEND MARUMI_INSTALLED_FILES share/icons/hicolor/${size}x${size}/apps/marumi2.png)
endforeach()

# Fails unless `installed` (paths relative to the prefix) is exactly `expected`.
function(marumi_expect_files installed expected)
  list(SORT installed)
  list(SORT expected)
  if(NOT installed STREQUAL expected)
    list(JOIN installed "\n  " installed)
    list(JOIN expected "\n  " expected)
    message(FATAL_ERROR "installed:\n  ${installed}\nexpected:\n  ${expected}")
  endif()
endfunction()

# Each icon is a PNG as large as the folder it is in says.
function(marumi_check_icons root)
  foreach(size IN LISTS MARUMI_ICON_SIZES)
    set(icon "${root}/share/icons/hicolor/${size}x${size}/apps/marumi2.png")
    file(READ "${icon}" header LIMIT 24 HEX)
    # The signature, then the IHDR chunk: width and height, 4 bytes each.
    string(SUBSTRING "${header}" 0 16 signature)
    string(SUBSTRING "${header}" 32 8 width)
    string(SUBSTRING "${header}" 40 8 height)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
      message(FATAL_ERROR "${icon}: not a ${size} x ${size} PNG (${width} x ${height})")
    endif()
  endforeach()
endfunction()

# The entry passes desktop-file-validate and starts `program` by its full path,
# also in its actions.
function(marumi_check_entry entry exec)
  execute_process(COMMAND "${VALIDATE}" "${entry}" RESULT_VARIABLE failed
                  OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(failed OR NOT said STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate ${entry}:\n${said}")
  endif()
  file(READ "${entry}" text)
  # The actions show the running mascot and end it.
  foreach(line "Name=Marumi2" "Name[ja]=まるみ2" "Exec=${exec}" "Icon=marumi2" "Categories=Utility;Clock;"
               "Type=Application" "Terminal=false" "Actions=Show;Quit;" "Exec=${exec} --quit"
               "Name=Show" "Name=Quit" "Name[ja]=表示" "Name[ja]=終了")
    string(FIND "${text}" "\n${line}\n" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${entry} lacks the line ${line}:\n${text}")
    endif()
  endforeach()
  # English first, with the Japanese beside it; either finds it by "marumi".
  foreach(key GenericName Comment Keywords)
    if(NOT text MATCHES "\n${key}=[ -~]+\n" OR NOT text MATCHES "\n${key}\\[ja\\]=[^\n]+\n")
      message(FATAL_ERROR "${entry} lacks ${key} in English or in Japanese")
    endif()
  endforeach()
  foreach(key Keywords Keywords\\[ja\\])
    if(NOT text MATCHES "\n${key}=([^\n]*;)?marumi;")
      message(FATAL_ERROR "${entry}: ${key} lacks marumi")
    endif()
  endforeach()
endfunction()
