# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
# End-to-end tests: Python unittest modules that start the real marumi2 on an
# X display with a window manager (see harness.py and display_fixture.py).
# Folders other than tests/e2e may include this file to register their own
# modules.

set(MARUMI_E2E_PYTHON /usr/bin/python3 CACHE FILEPATH
    "Python 3 for the end-to-end tests, with Debian's python3-xlib and python3-pil")
set(MARUMI_E2E_DIR ${PROJECT_SOURCE_DIR}/tests/e2e)
set(MARUMI_E2E_BINARY_DIR ${PROJECT_BINARY_DIR}/tests/e2e)

# marumi_e2e_display(<profile> SIZE <W>x<H> DPI <dpi> [WM <window manager>]
#                    [WITHOUT <extension>...] [GNOME_EXTENSION <folder>]
#                    [INPUT_HELPER <program>])
# A CTest fixture `e2e_display_<profile>`: an X server and its window manager
# started before the first test that needs it and stopped after the last,
# failures included. WM is openbox (the default), i3, xfwm4 or kwin on Xvfb, or
# mutter, GNOME's compositor, headless with its Xwayland; or kwin-wayland or
# gnome-shell, the same way in a D-Bus session of their own, gnome-shell with
# the extension in GNOME_EXTENSION enabled. WITHOUT names X extensions Xvfb
# leaves out. INPUT_HELPER is the program through which the tests' mouse and
# keys reach a desktop that takes no XTEST input (kwin-wayland: KWin's fake
# input). A desktop that is not installed, or that this machine cannot run,
# has its tests skip, saying why; with MARUMI2_E2E_REQUIRE_DESKTOPS=1 in the
# environment its fixture fails instead.
function(marumi_e2e_display profile)
  cmake_parse_arguments(ARG "" "SIZE;DPI;WM;GNOME_EXTENSION;INPUT_HELPER" "WITHOUT" ${ARGN})
  if(NOT ARG_WM)
    set(ARG_WM openbox)
  endif()
  set(without)
  foreach(extension IN LISTS ARG_WITHOUT)
    list(APPEND without --without ${extension})
  endforeach()
  if(ARG_GNOME_EXTENSION)
    list(APPEND without --gnome-extension ${ARG_GNOME_EXTENSION})
  endif()
  if(ARG_INPUT_HELPER)
    list(APPEND without --input-helper ${ARG_INPUT_HELPER})
  endif()
  set(state ${MARUMI_E2E_BINARY_DIR}/display-${profile}.state)
  set(fixture ${MARUMI_E2E_DIR}/display_fixture.py)
  add_test(NAME e2e_display_${profile}_start
           COMMAND ${MARUMI_E2E_PYTHON} ${fixture} start --state ${state}
                   --size ${ARG_SIZE} --dpi ${ARG_DPI} --wm ${ARG_WM} ${without})
  add_test(NAME e2e_display_${profile}_stop
           COMMAND ${MARUMI_E2E_PYTHON} ${fixture} stop --state ${state})
  set_tests_properties(e2e_display_${profile}_start PROPERTIES
    FIXTURES_SETUP e2e_display_${profile} RESOURCE_LOCK e2e_display_${profile}
    TIMEOUT 60 LABELS e2e)
  set_tests_properties(e2e_display_${profile}_stop PROPERTIES
    FIXTURES_CLEANUP e2e_display_${profile} RESOURCE_LOCK e2e_display_${profile}
    TIMEOUT 60 LABELS e2e)
endfunction()

# marumi_add_e2e(<name> <unittest name>... ON <profile>... [TIMEOUT <s>] [ENV <k=v>...])
# One test `e2e_<name>_<profile>` per display profile, e.g.
#   marumi_add_e2e(startup test_startup ON 96 120)
# A <unittest name> is what `python3 -m unittest` takes: a module in the
# calling folder, or module.Class / module.Class.test_method; one test runs
# all that are given. The profiles are set up in tests/e2e/CMakeLists.txt:
# 96 (1024x768) and 120 (1280x1024) under openbox, i3, xfwm4 and mutter
# (1280x1024 at 96 dpi), and others. DPI is the older name of ON.
function(marumi_add_e2e name module)
  cmake_parse_arguments(ARG "" "TIMEOUT" "ON;DPI;ENV" ${ARGN})
  list(APPEND ARG_ON ${ARG_DPI})
  if(NOT ARG_ON)
    message(FATAL_ERROR "marumi_add_e2e(${name}): give ON <profile>...")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  foreach(profile IN LISTS ARG_ON)
    set(test e2e_${name}_${profile})
    set(env
      MARUMI_E2E_STATE=${MARUMI_E2E_BINARY_DIR}/display-${profile}.state
      MARUMI2_BIN=$<TARGET_FILE:marumi2>
      MARUMI2_ATLAS=${PROJECT_SOURCE_DIR}/assets/atlas.bmp
      MARUMI_E2E_ARTIFACTS=${MARUMI_E2E_BINARY_DIR}/artifacts/${test}
      PYTHONPATH=${MARUMI_E2E_DIR}
      PYTHONDONTWRITEBYTECODE=1
      ${ARG_ENV})
    add_test(NAME ${test}
             COMMAND ${MARUMI_E2E_PYTHON} -m unittest -v ${module} ${ARG_UNPARSED_ARGUMENTS}
             WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(${test} PROPERTIES
      FIXTURES_REQUIRED e2e_display_${profile}
      RESOURCE_LOCK e2e_display_${profile}
      TIMEOUT ${ARG_TIMEOUT}
      LABELS e2e
      # What harness.py says where the fixture found the desktop unavailable.
      SKIP_REGULAR_EXPRESSION "e2e desktop unavailable: "
      ENVIRONMENT "${env}")
  endforeach()
endfunction()
