# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
# The package's maintainer: "Name <address>" in DEBEMAIL, else DEBFULLNAME
# and DEBEMAIL, else -DMARUMI2_MAINTAINER; without one, one line on stderr.
# Each case: DEBFULLNAME | DEBEMAIL | MARUMI2_MAINTAINER | maintainer taken.
cmake_policy(SET CMP0007 NEW) # empty fields are list elements too
set(cases
  "||A Packager <a@example.org>|A Packager <a@example.org>"
  "B Person|b@example.org||B Person <b@example.org>"
  "B Person|b@example.org|A Packager <a@example.org>|B Person <b@example.org>"
  "|C Person <c@example.org>|A Packager <a@example.org>|C Person <c@example.org>"
  "|c@example.org|A Packager <a@example.org>|A Packager <a@example.org>"
  "|||"
  "|c@example.org||"
  "||nobody|")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 fullname)
  list(GET fields 1 email)
  list(GET fields 2 configured)
  list(GET fields 3 expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DEBFULLNAME --unset=DEBEMAIL
                          "DEBFULLNAME=${fullname}" "DEBEMAIL=${email}" sh ${SCRIPT} "${configured}"
                  RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected STREQUAL "")
    if(NOT failed OR NOT out STREQUAL "" OR NOT err MATCHES "^marumi2: the package needs a maintainer with an address: [^\n]*MARUMI2_MAINTAINER[^\n]*\n$")
      message(FATAL_ERROR "${case}: status ${failed}, stdout \"${out}\", stderr \"${err}\"; expected one line")
    endif()
  elseif(failed OR NOT out STREQUAL "${expected}\n" OR NOT err STREQUAL "")
    message(FATAL_ERROR "${case}: status ${failed}, stdout \"${out}\", stderr \"${err}\"; expected ${expected}")
  endif()
endforeach()
