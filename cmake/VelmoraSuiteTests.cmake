# Run after a test executable links: lists its tests and writes a CTest file with one test per
# GoogleTest suite, each running the whole suite in one process.
#   -D TEST_BINARY=...  -D TEST_EMULATOR=... (may be empty)  -D TEST_WORKDIR=...
#   -D TEST_LABELS=a,b (may be empty)  -D TEST_TIMEOUT=seconds  -D CTEST_FILE=...
#   -D TEST_EXCLUDE=A.*:B.C (may be empty): tests that run in processes of their own instead
# Starting a test program (a hundred and more shared libraries to load, and under the sanitizers
# the leak check at exit) takes far longer than most tests: one process per suite keeps the passes
# to a fraction of their time.
cmake_minimum_required(VERSION 3.16)
set(command ${TEST_EMULATOR} "${TEST_BINARY}")
execute_process(COMMAND ${command} --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKDIR}"
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status
  TIMEOUT 120)
if(NOT status EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "listing the tests of ${TEST_BINARY} failed (${status}):\n${listing}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  # "Suite." or "Instance/Suite.  # TypeParam = ..." start a suite; indented lines are its tests.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()

string(REPLACE "," ";" labels "${TEST_LABELS}")
string(REPLACE ":" ";" excluded "${TEST_EXCLUDE}")
set(negative "")
if(TEST_EXCLUDE)
  set(negative "-${TEST_EXCLUDE}")
endif()
set(content "")
foreach(suite IN LISTS suites)
  # A suite whose every test runs alone has nothing left for its own process.
  if("${suite}.*" IN_LIST excluded)
    continue()
  endif()
  set(run "")
  foreach(part IN LISTS command)
    string(APPEND run " [==[${part}]==]")
  endforeach()
  string(APPEND content "add_test([==[${suite}]==]${run} [==[--gtest_filter=${suite}.*${negative}]==])\n")
  string(APPEND content "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKDIR}]==] TIMEOUT ${TEST_TIMEOUT}")
  if(labels)
    string(APPEND content " LABELS [==[${labels}]==]")
  endif()
  string(APPEND content ")\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${content}")
