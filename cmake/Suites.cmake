# The test command's suites, one CTest test each, for ./scripts/test.sh to run once it has set up the machine,
# from ROUNDTRIP_SUITE_LIST (every suite), ROUNDTRIP_SUITE_JOBS (each one's jobs), ROUNDTRIP_NOT_RUN (a file
# of "NAME<TAB>skipped: REASON" or "NAME<TAB>failed: REASON" lines, from the set-up) and ROUNDTRIP_TARBALLS
# (on when the package builds can be made here).
enable_testing()
set(_root "${PROJECT_SOURCE_DIR}")
set(_not_run "")
if(EXISTS "${ROUNDTRIP_NOT_RUN}")
  file(STRINGS "${ROUNDTRIP_NOT_RUN}" _not_run)
endif()

# Fixtures made once a run: the ci build, whose report every other build's is compared with, and the package
# builds' tarballs, both begun by the test command's set-up and finished here, where a failure shows once.
# Each takes every slot (CTest reads more processors than -j as all of them), one after the other, so that
# no short suite starts in their moment and the longest suites take the first slots once they are done.
add_test(NAME reference-build COMMAND "${CMAKE_COMMAND}" --build --preset ci WORKING_DIRECTORY "${_root}")
set_tests_properties(reference-build PROPERTIES FIXTURES_SETUP reference PROCESSORS 100000)
if(ROUNDTRIP_TARBALLS)
  add_test(NAME package-tarballs
    COMMAND bash -c "source scripts/lib/setup.sh && build_tarball \"$(dpkg --print-architecture)\""
    WORKING_DIRECTORY "${_root}")
  set_tests_properties(package-tarballs PROPERTIES FIXTURES_SETUP tarballs PROCESSORS 100000 DEPENDS reference-build)
endif()

# The longest suites first, the short ones filling in: CTest keeps a COST given over the times it measured.
set(_costs contributing 10 release 10 readme 9 debian-checks 8 fuzzing 7 coverage 6 windows-x64 5 windows-x86 5 lint 5)
# The suites that are a script; every other suite is a build preset.
set(_command_coverage scripts/coverage.sh)
set(_command_fuzzing scripts/fuzz.sh)
set(_command_debian-checks scripts/debian-checks.sh)
set(_command_lint scripts/lint.sh)
set(_command_readme tests/checks/DocCommandsTest.sh "${_root}" README.md)
set(_command_contributing tests/checks/DocCommandsTest.sh "${_root}" CONTRIBUTING.md:contributing)
set(_command_release tests/checks/DocCommandsTest.sh "${_root}" CONTRIBUTING.md:release)
set(_running "")
foreach(_name IN LISTS ROUNDTRIP_SUITE_LIST)
  set(_outcome "")
  foreach(_line IN LISTS _not_run)
    if(_line MATCHES "^${_name}\t(.*)$")
      set(_outcome "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(_outcome STREQUAL "")
    list(APPEND _running ${_name})
  endif()
  if(_outcome MATCHES "^skipped: (.*)$")
    add_test(NAME ${_name} COMMAND "${_root}/tests/checks/Skip.sh" "${CMAKE_MATCH_1}")
  elseif(_outcome MATCHES "^failed: (.*)$")
    add_test(NAME ${_name} COMMAND sh -c "echo \"failed: $0\" >&2; exit 1" "${CMAKE_MATCH_1}")
  elseif(DEFINED _command_${_name})
    add_test(NAME ${_name} COMMAND ${_command_${_name}})
  else()
    # A build preset: its configure, build and tests, each given the suite's jobs.
    add_test(NAME ${_name}
      COMMAND sh -c "cmake --preset \"$0\" && cmake --build --preset \"$0\" --parallel \"$1\" && ctest --preset \"$0\" --parallel \"$1\""
              ${_name} ${ROUNDTRIP_SUITE_JOBS})
  endif()
  list(FIND _costs ${_name} _at)
  set(_cost 1)
  if(_at GREATER_EQUAL 0)
    math(EXPR _at "${_at} + 1")
    list(GET _costs ${_at} _cost)
  endif()
  # The static checks configure trees of their own and need no build.
  set(_fixtures "")
  if(NOT _name STREQUAL "lint")
    set(_fixtures reference)
  endif()
  if(ROUNDTRIP_TARBALLS AND _name MATCHES "^(ci|debian-checks|readme|contributing|release)$")
    list(APPEND _fixtures tarballs)
  endif()
  # No input, as CI gives none; the suite's scripts give their builds the suite's jobs too.
  set_tests_properties(${_name} PROPERTIES
    WORKING_DIRECTORY "${_root}" SKIP_RETURN_CODE 77 PROCESSORS ${ROUNDTRIP_SUITE_JOBS} COST ${_cost}
    TIMEOUT 5400 FIXTURES_REQUIRED "${_fixtures}" ENVIRONMENT "ROUNDTRIP_JOBS=${ROUNDTRIP_SUITE_JOBS}")
endforeach()

# The documents' suites skip a command that another suite of the run runs on the same files, so they are told
# which suites run.
string(JOIN " " _running_words ${_running})
foreach(_name IN ITEMS readme contributing release)
  if(_name IN_LIST _running)
    set_property(TEST ${_name} APPEND PROPERTY ENVIRONMENT "ROUNDTRIP_RUN_SUITES=${_running_words}")
  endif()
endforeach()

# This machine's Debian packages, built once (with Debian's checks when that suite runs) for the suites that
# copy the folder ROUNDTRIP_DEBIAN_PACKAGES names, under the time zone, locale and options that the ci suite's
# own build pins, which its reproducibility check varies.
set(_readers "")
foreach(_name IN ITEMS ci debian-checks)
  if(ROUNDTRIP_TARBALLS AND _name IN_LIST _running)
    list(APPEND _readers ${_name})
  endif()
endforeach()
if(_readers)
  set(_packages "${_root}/build/suites/debian-packages")
  set(_checks "")
  if("debian-checks" IN_LIST _readers)
    set(_checks --checks)
  endif()
  add_test(NAME debian-packages COMMAND scripts/debian-packages.sh "${_packages}" ${_checks} WORKING_DIRECTORY "${_root}")
  set_tests_properties(debian-packages PROPERTIES FIXTURES_SETUP packages FIXTURES_REQUIRED tarballs
    PROCESSORS ${ROUNDTRIP_SUITE_JOBS} TIMEOUT 5400 ENVIRONMENT "ROUNDTRIP_JOBS=${ROUNDTRIP_SUITE_JOBS}"
    ENVIRONMENT_MODIFICATION "ROUNDTRIP_BUILD_TZ=set:UTC;ROUNDTRIP_BUILD_LOCALE=set:C.UTF-8;DEB_BUILD_OPTIONS=unset:;DEB_BUILD_PROFILES=unset:")
  set_property(TEST ${_readers} APPEND PROPERTY FIXTURES_REQUIRED packages)
  set_property(TEST ${_readers} APPEND PROPERTY ENVIRONMENT "ROUNDTRIP_DEBIAN_PACKAGES=${_packages}")
endif()
