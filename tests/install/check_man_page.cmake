# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
# Formats the manual page as man does and fails on any warning.
execute_process(COMMAND man --warnings -E UTF-8 -l -Tutf8 -Z "${PAGE}"
                RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE warnings)
if(failed OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "man ${PAGE}:\n${warnings}")
endif()
