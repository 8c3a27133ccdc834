# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
# The package's build (the deb target builds the program anew with this on)
# takes the flags a Debian package is built with: optimisation, stack
# protection, _FORTIFY_SOURCE, and -z relro -z now.
option(MARUMI2_DPKG_BUILDFLAGS "Build with the compiler and linker flags of dpkg-buildflags" OFF)

if(MARUMI2_DPKG_BUILDFLAGS)
  find_program(MARUMI_DPKG_BUILDFLAGS_PROGRAM dpkg-buildflags REQUIRED)
  # Every hardening feature (bindnow is not on by default), unless the
  # packager asks for other ones.
  set(options "$ENV{DEB_BUILD_MAINT_OPTIONS}")
  if(options STREQUAL "")
    set(options "hardening=+all")
  endif()
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=${options}"
                            ${MARUMI_DPKG_BUILDFLAGS_PROGRAM} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    if(kind STREQUAL "LDFLAGS")
      add_link_options(${flags})
    else()
      add_compile_options(${flags})
    endif()
  endforeach()
endif()

