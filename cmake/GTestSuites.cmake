# One CTest entry per GoogleTest suite: a suite's tests run in one process, so
# the program's libraries are loaded once per suite rather than once per test.
#
# At configure time orlix_add_test_suites(target folder PROPERTIES ...) writes
# a file that CTest includes before it runs; that file lists the executable's
# suites (again only after the executable changed) into CTest entries named
# "folder:Suite". Run as a script (-P) with the variables below set, this file
# does that listing.

if(CMAKE_SCRIPT_MODE_FILE OR ORLIX_SUITES_LIST_NOW)
  # In: EXE, FOLDER, WORKDIR, OUT, PROPS (a ;-list for set_tests_properties).
  execute_process(COMMAND "${EXE}" --gtest_list_tests WORKING_DIRECTORY "${WORKDIR}" TIMEOUT 120
                  OUTPUT_VARIABLE listing ERROR_VARIABLE listing_err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${rc}):\n${listing}${listing_err}")
  endif()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(count_${suite} 0)
    elseif(suite AND line MATCHES "^  [^ ]")
      if(NOT line MATCHES "^  DISABLED_")
        math(EXPR count_${suite} "${count_${suite}} + 1")
      endif()
    endif()
  endforeach()
  set(script "")
  foreach(suite IN LISTS suites)
    if(suite MATCHES "^DISABLED_" OR count_${suite} EQUAL 0)
      continue()
    endif()
    set(name "${FOLDER}:${suite}")
    # A hung suite is stopped; a sanitizer build runs each test several times slower.
    math(EXPR timeout "300 + 120 * ${count_${suite}}")
    string(APPEND script "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
           "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==] "
           "TIMEOUT ${timeout} COST ${count_${suite}}")
    foreach(p IN LISTS PROPS)
      string(APPEND script " [==[${p}]==]")
    endforeach()
    string(APPEND script ")\n")
  endforeach()
  file(WRITE "${OUT}" "${script}")
  return()
endif()

set(ORLIX_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(orlix_add_test_suites target folder)
  cmake_parse_arguments(arg "" "" "PROPERTIES" ${ARGN})
  set(exe "$<TARGET_FILE:${target}>")
  set(workdir "$<TARGET_FILE_DIR:${target}>")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  set(props "${arg_PROPERTIES}")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"if(EXISTS [==[${exe}]==])
  if(NOT EXISTS [==[${out}]==] OR
     NOT [==[${out}]==] IS_NEWER_THAN [==[${exe}]==] OR
     NOT [==[${out}]==] IS_NEWER_THAN [==[${ORLIX_SUITES_SCRIPT}]==])
    set(EXE [==[${exe}]==])
    set(FOLDER [==[${folder}]==])
    set(WORKDIR [==[${workdir}]==])
    set(OUT [==[${out}]==])
    set(PROPS [==[${props}]==])
    set(ORLIX_SUITES_LIST_NOW 1)
    include([==[${ORLIX_SUITES_SCRIPT}]==])
    unset(ORLIX_SUITES_LIST_NOW)
  endif()
  include([==[${out}]==])
else()
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
