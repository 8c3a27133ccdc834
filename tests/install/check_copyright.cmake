# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
# The package's copyright file as debian_copyright.cmake makes it from small
# source trees: one licence throughout, files that differ (in a sidecar, with
# a space in the name, in a folder reuse skips), and a licence without text.
#   cmake -DSCRIPT=packaging/debian_copyright.cmake -DOUT=<folder> -P check_copyright.cmake
if(DEFINED TREE) # one run of the generator, for the case that must fail
  include("${SCRIPT}")
  marumi_debian_copyright("${TREE}" demo "${TREE}.copyright")
  return()
endif()

# Spelt in two pieces so that reuse does not take these trees' tags for this
# file's own.
set(S "SPDX-")
function(tagged path licence holder)
  file(WRITE "${path}" "// ${S}License-Identifier: ${licence}\n// ${S}FileCopyrightText: ${holder}\nint x;\n")
endfunction()
function(licence_text tree id body)
  file(WRITE "${tree}/LICENSES/${id}.txt" "${id} License\n\nCopyright (c) <year> <copyright holders>\n\n${body}\n\n")
endfunction()
set(header "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\nUpstream-Name: demo\n")
include("${SCRIPT}")
file(REMOVE_RECURSE "${OUT}")

# One licence and holder everywhere: a single `Files: *`, with the years of
# LICENSE's notice for that holder. What a build folder, .git, LICENSE and
# the licence texts say of themselves does not count.
set(tree "${OUT}/one")
tagged("${tree}/a.cpp" MIT "the demo developers")
file(WRITE "${tree}/README.md" "<!-- ${S}License-Identifier: MIT -->\n<!-- ${S}FileCopyrightText: the demo developers -->\n")
file(WRITE "${tree}/untagged.txt" "reuse lint speaks of this one\n")
tagged("${tree}/build/CMakeCache.txt" GPL-2.0-only "a build")
tagged("${tree}/build/sub/generated.cpp" GPL-2.0-only "a build")
tagged("${tree}/.git/hook" GPL-2.0-only "git")
tagged("${tree}/LICENSE" GPL-2.0-only "the licence")
file(APPEND "${tree}/LICENSE" "Copyright (c) 2024-2026 the demo developers\nCopyright 1999 the others\n")
licence_text("${tree}" MIT "Permission is granted.")
set(expect_one "${header}
Files: *
Copyright: 2024-2026 the demo developers
License: MIT

License: MIT
 Permission is granted.
")

# Files that differ, and no LICENSE to give years: a picture whose sidecar
# names another licence and two holders, a sidecar that overrides the tags in its file, a name with a
# space and a choice of licences, and a licence text long enough to wrap.
set(tree "${OUT}/mixed")
tagged("${tree}/a.cpp" MIT "the demo developers")
tagged("${tree}/b/c.cpp" MIT "the demo developers")
file(WRITE "${tree}/pic.png" "a picture says nothing of itself\n")
file(WRITE "${tree}/pic.png.license" "${S}License-Identifier: Apache-2.0\n${S}FileCopyrightText: 2025 Zed\n${S}FileCopyrightText: 2024 Amy\n")
tagged("${tree}/data.json" GPL-2.0-only "nobody")
file(WRITE "${tree}/data.json.license" "${S}License-Identifier: MIT\n${S}FileCopyrightText: the demo developers\n")
tagged("${tree}/with space*.txt" "MIT OR Apache-2.0" "the demo developers")
licence_text("${tree}" MIT "Permission is granted.\n\n  Indented, kept.")
string(REPEAT "word " 20 words)
licence_text("${tree}" Apache-2.0 "${words}")
set(expect_mixed "${header}
Files: *
Copyright: the demo developers
License: MIT

Files: pic.png
Copyright: 2024 Amy
 2025 Zed
License: Apache-2.0

Files: with?space\\*.txt
Copyright: the demo developers
License: MIT or Apache-2.0

License: Apache-2.0
 word word word word word word word word word word word word word word word
 word word word word word

License: MIT
 Permission is granted.
 .
   Indented, kept.
")

foreach(case one mixed)
  marumi_debian_copyright("${OUT}/${case}" demo "${OUT}/${case}.copyright")
  file(READ "${OUT}/${case}.copyright" made)
  if(NOT made STREQUAL expect_${case})
    message(FATAL_ERROR "${case}: the copyright file is\n${made}\nexpected\n${expect_${case}}")
  endif()
endforeach()

# A licence used without its text in LICENSES/ stops the package.
set(tree "${OUT}/textless")
tagged("${tree}/a.cpp" MIT "the demo developers")
tagged("${tree}/b.cpp" Zlib "the demo developers")
licence_text("${tree}" MIT "Permission is granted.")
execute_process(COMMAND ${CMAKE_COMMAND} -DSCRIPT=${SCRIPT} -DTREE=${tree} -P ${CMAKE_CURRENT_LIST_FILE}
                RESULT_VARIABLE failed ERROR_VARIABLE said)
if(NOT failed OR NOT said MATCHES "the licence Zlib is used but.*LICENSES/Zlib\\.txt")
  message(FATAL_ERROR "a licence without its text: exit ${failed}\n${said}")
endif()
