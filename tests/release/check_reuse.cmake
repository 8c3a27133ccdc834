# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
# reuse lint over the checkout: every file has its licence and copyright,
# in the file itself or, where it cannot hold a comment, in <file>.license
# beside it, which every version of reuse reads alike. Outside git it would
# also lint build folders, so it is skipped there.
execute_process(COMMAND ${GIT} -C ${SOURCE} rev-parse --show-toplevel
                RESULT_VARIABLE not_git OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT GIT OR not_git)
  message("skipped: not a git checkout")
  return()
endif()
if(NOT REUSE)
  message(FATAL_ERROR "reuse is not installed (Debian package reuse; ./setup.sh test installs it)")
endif()
execute_process(COMMAND ${REUSE} --root ${SOURCE} lint RESULT_VARIABLE failed
                OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(failed)
  message(FATAL_ERROR "reuse lint:\n${said}")
endif()
