# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
# Read by CPack at packing time. For the source release it leaves out
# everything git does not track (build folders, editor files, the .git
# folder itself), so that the tarball holds exactly the tracked files.
if(NOT CPACK_GENERATOR STREQUAL "TGZ")
  return()
endif()
list(GET CPACK_SOURCE_INSTALLED_DIRECTORIES 0 source)
find_program(GIT git)
if(GIT)
  execute_process(COMMAND ${GIT} -C "${source}" -c core.quotePath=false ls-files --others --directory
                  RESULT_VARIABLE failed OUTPUT_VARIABLE untracked ERROR_QUIET)
endif()
if(NOT GIT OR failed)
  message(FATAL_ERROR "marumi2: the source release is made from a git checkout of the source")
endif()
string(REPLACE "\\" "\\\\" untracked "${untracked}")
string(REPLACE ";" "\\;" untracked "${untracked}")
string(REPLACE "\n" ";" untracked "${untracked}")
string(REGEX REPLACE "([][.*+?^$(){}|\\\\])" "\\\\\\1" root "${source}")
set(CPACK_SOURCE_IGNORE_FILES "^${root}/\\.git(/|$)")
foreach(path IN LISTS untracked)
  if(path STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "/$" "" path "${path}")
  string(REGEX REPLACE "([][.*+?^$(){}|\\\\])" "\\\\\\1" path "${path}")
  list(APPEND CPACK_SOURCE_IGNORE_FILES "^${root}/${path}(/|$)")
endforeach()
set(CPACK_IGNORE_FILES "${CPACK_SOURCE_IGNORE_FILES}")
