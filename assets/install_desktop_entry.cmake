# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
# Runs while installing: installs the desktop entry made from
# MARUMI2_ENTRY_TEMPLATE, with Exec set to the program's full path under the
# prefix being installed to. A path with spaces or other characters the entry
# format reserves is quoted, as freedesktop.org's desktop entry rules ask.

function(marumi2_under_prefix dir out)
  if(IS_ABSOLUTE "${dir}")
    set(path "${dir}")
  else()
    set(path "${CMAKE_INSTALL_PREFIX}/${dir}")
  endif()
  cmake_path(ABSOLUTE_PATH path NORMALIZE)
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

marumi2_under_prefix("${MARUMI2_BINDIR}" bindir)
marumi2_under_prefix("${MARUMI2_DATADIR}" datadir)
set(program "${bindir}/marumi2")
if(program MATCHES "[\n\r]")
  message(FATAL_ERROR "the install prefix \"${CMAKE_INSTALL_PREFIX}\" holds a line break, "
                      "which a desktop entry cannot name")
endif()

# Quoted, " ` $ and \ take a backslash.
set(exec "${program}")
if(exec MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
# Then the value as a whole: each backslash is written twice, and so is each
# percent sign, which would otherwise start a field code.
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")

# One work file per destination, so that installs to different places
# (a test's prefix, a package's staging) can run side by side.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(entry "${MARUMI2_ENTRY_WORK_DIR}/marumi2-${destination}.desktop")
set(MARUMI2_EXEC "${exec}")
configure_file("${MARUMI2_ENTRY_TEMPLATE}" "${entry}" @ONLY)
file(INSTALL DESTINATION "${datadir}/applications" TYPE FILE RENAME marumi2.desktop FILES "${entry}")
