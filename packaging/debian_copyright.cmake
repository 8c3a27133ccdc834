# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
# Debian's machine-readable copyright file, made from what each file of the
# source says of itself: its SPDX tags, in the file or, for a file that
# cannot hold a comment, in its <file>.license beside it (what `reuse lint`
# checks). The licence and holders most files share become `Files: *`; any
# other pair gets a stanza naming its files. Each licence's text comes from
# LICENSES/<id>.txt.
#
#   marumi_debian_copyright(<source folder> <upstream name> <output file>)
#
# A holder named without years takes those of the same holder in the
# notice of LICENSE (Debian's tools look for a year beside each holder).
#
# Left out, as reuse leaves them out: .git, LICENSES/, LICENSE* and COPYING*,
# and build folders (any folder holding a CMakeCache.txt).
cmake_policy(VERSION 3.21...3.31) # a function keeps the policies it was made with

# The tags are spelt in two pieces so that reuse does not read this file's
# own code as its licence.
set(MARUMI_SPDX "SPDX-")

# The files' paths under `source`, sorted, with what reuse skips left out.
function(marumi_licensed_files source out)
  file(GLOB_RECURSE caches LIST_DIRECTORIES false "${source}/*CMakeCache.txt")
  set(skip "^\\.git(/|$)" "^LICENSES/" "(^|/)(LICENSE|COPYING)[^/]*$" "\\.license$")
  foreach(cache IN LISTS caches)
    cmake_path(GET cache FILENAME name)
    if(name STREQUAL "CMakeCache.txt")
      cmake_path(GET cache PARENT_PATH folder)
      file(RELATIVE_PATH folder "${source}" "${folder}")
      string(REGEX REPLACE "([][.*+?^$(){}|\\\\])" "\\\\\\1" folder "${folder}")
      list(APPEND skip "^${folder}/")
    endif()
  endforeach()
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${source}" "${source}/*")
  foreach(pattern IN LISTS skip)
    list(FILTER files EXCLUDE REGEX "${pattern}")
  endforeach()
  list(SORT files)
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

# The value of every `tag` line of `file`, without the comment closer that
# may follow it on the same line.
function(marumi_spdx_values file tag out)
  file(STRINGS "${file}" lines ENCODING UTF-8 REGEX "${MARUMI_SPDX}${tag}:")
  set(values "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ".*${MARUMI_SPDX}${tag}:[ \t]*" "" value "${line}")
    string(REGEX REPLACE "(-->|\\*/)[ \t]*$" "" value "${value}")
    string(STRIP "${value}" value)
    if(NOT value STREQUAL "")
      list(APPEND values "${value}")
    endif()
  endforeach()
  set(${out} "${values}" PARENT_SCOPE)
endfunction()

# The years of each holder named in the notice of the top folder's LICENSE
# or COPYING ("Copyright (c) 2024-2026 Name"), as years_<hash of the name>
# in the caller's scope. The files' tags name the holder alone, and Debian
# wants a year beside it.
function(marumi_notice_years source)
  file(GLOB notices LIST_DIRECTORIES false "${source}/LICENSE*" "${source}/COPYING*")
  foreach(notice IN LISTS notices)
    file(STRINGS "${notice}" lines ENCODING UTF-8 REGEX "^Copyright")
    foreach(line IN LISTS lines)
      if(line MATCHES "^Copyright[ \t]+(\\([cC]\\)[ \t]+)?([0-9][-0-9, ]*[0-9])[ \t]+(.*[^ \t])")
        string(SHA1 key "${CMAKE_MATCH_3}")
        set(years_${key} "${CMAKE_MATCH_2}" PARENT_SCOPE)
      endif()
    endforeach()
  endforeach()
endfunction()

# A path as a Files pattern: *, ? and \ are special there, and a space
# cannot be written, so ? stands for it.
function(marumi_files_pattern path out)
  string(REGEX REPLACE "([*?\\\\])" "\\\\\\1" path "${path}")
  string(REPLACE " " "?" path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# A licence text as a field's continuation lines, without the title and the
# copyright template above its first paragraph.
function(marumi_licence_text file out)
  file(STRINGS "${file}" lines ENCODING UTF-8)
  set(text "")
  set(started FALSE)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "[ \t\r]+$" "" line "${line}")
    if(NOT started AND (line STREQUAL "" OR line MATCHES "^Copyright" OR line MATCHES "License$"))
      continue()
    endif()
    set(started TRUE)
    if(line STREQUAL "")
      string(APPEND text "\n .")
      continue()
    endif()
    # Long lines (the texts in LICENSES/ hold a paragraph a line) wrapped
    # at 79 columns; a line's own indentation stays.
    set(indent "")
    if(line MATCHES "^([ \t]+)")
      set(indent "${CMAKE_MATCH_1}")
    endif()
    string(STRIP "${line}" line)
    string(REGEX REPLACE "[ \t]+" ";" words "${line}")
    set(row "${indent}")
    foreach(word IN LISTS words)
      string(LENGTH " ${row} ${word}" length)
      if(length GREATER 79 AND NOT row STREQUAL indent)
        string(APPEND text "\n ${row}")
        set(row "${indent}")
      endif()
      if(row STREQUAL indent)
        string(APPEND row "${word}")
      else()
        string(APPEND row " ${word}")
      endif()
    endforeach()
    string(APPEND text "\n ${row}")
  endforeach()
  string(REGEX REPLACE "(\n \\.)+$" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(marumi_debian_copyright source name output)
  marumi_licensed_files("${source}" files)
  marumi_notice_years("${source}")
  # One group per pair of licence and holders; a group's key is its index.
  set(keys "")
  set(counts "")
  foreach(path IN LISTS files)
    set(tagged "${source}/${path}")
    if(EXISTS "${tagged}.license")
      set(tagged "${tagged}.license")
    endif()
    marumi_spdx_values("${tagged}" "License-Identifier" licences)
    marumi_spdx_values("${tagged}" "FileCopyrightText" holders)
    if(NOT licences OR NOT holders)
      continue() # reuse lint speaks of it; the package says what the rest say
    endif()
    list(REMOVE_DUPLICATES licences)
    list(JOIN licences " AND " licence)
    set(dated "")
    foreach(holder IN LISTS holders)
      string(SHA1 key "${holder}")
      if(DEFINED years_${key})
        set(holder "${years_${key}} ${holder}")
      endif()
      list(APPEND dated "${holder}")
    endforeach()
    set(holders ${dated})
    list(REMOVE_DUPLICATES holders)
    list(SORT holders)
    list(JOIN holders "\n " holders)
    set(key "${licence}\n${holders}")
    string(SHA1 id "${key}")
    if(NOT DEFINED group_${id})
      list(APPEND keys ${id})
      set(group_${id} "")
      set(key_${id} "${key}")
      set(licence_${id} "${licence}")
      set(holders_${id} "${holders}")
    endif()
    marumi_files_pattern("${path}" pattern)
    list(APPEND group_${id} "${pattern}")
  endforeach()
  if(NOT keys)
    message(FATAL_ERROR "no file under ${source} states its licence")
  endif()

  # The group with the most files is `Files: *`; the others follow in the
  # order of their licence and holders.
  set(common "")
  set(most 0)
  foreach(id IN LISTS keys)
    list(LENGTH group_${id} count)
    if(count GREATER most)
      set(most ${count})
      set(common ${id})
    endif()
  endforeach()
  set(others "")
  foreach(id IN LISTS keys)
    if(NOT id STREQUAL common)
      list(APPEND others "${key_${id}}\t${id}")
    endif()
  endforeach()
  list(SORT others)

  set(text "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
  string(APPEND text "Upstream-Name: ${name}\n")
  set(used "")
  foreach(entry IN LISTS common others)
    string(REGEX REPLACE ".*\t" "" id "${entry}")
    if(id STREQUAL common)
      set(what "*")
    else()
      list(JOIN group_${id} "\n " what)
    endif()
    # SPDX writes OR and AND where Debian writes "or" and "and".
    string(REPLACE " OR " " or " licence "${licence_${id}}")
    string(REPLACE " AND " " and " licence "${licence}")
    string(APPEND text "\nFiles: ${what}\nCopyright: ${holders_${id}}\nLicense: ${licence}\n")
    string(REGEX MATCHALL "[A-Za-z0-9.+-]+" ids "${licence_${id}}")
    list(APPEND used ${ids})
  endforeach()
  list(REMOVE_ITEM used OR AND WITH or and with)
  list(REMOVE_DUPLICATES used)
  list(SORT used)
  foreach(id IN LISTS used)
    if(NOT EXISTS "${source}/LICENSES/${id}.txt")
      message(FATAL_ERROR "the licence ${id} is used but ${source}/LICENSES/${id}.txt is missing")
    endif()
    marumi_licence_text("${source}/LICENSES/${id}.txt" body)
    string(APPEND text "\nLicense: ${id}${body}\n")
  endforeach()
  file(WRITE "${output}" "${text}")
endfunction()
