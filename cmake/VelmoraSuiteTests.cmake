# Run after a test executable links: lists its tests and writes a CTest file in which each CTest
# test runs GoogleTest suites in one process: a suite that TEST_COSTS or TEST_ALONE names alone,
# under its own name, and the program's other suites a few at a time, in their order, under their
# names joined with commas ("BArrayTest,BListTest,BStringTest").
#   -D TEST_BINARY=...  -D TEST_EMULATOR=... (may be empty)  -D TEST_WORKDIR=...
#   -D TEST_LABELS=a,b (may be empty)  -D TEST_TIMEOUT=seconds  -D CTEST_FILE=...
#   -D TEST_EXCLUDE=A.*:B.C (may be empty): tests that run in processes of their own instead
#   -D TEST_COSTS=tools/test-costs: the long suites, each in a process of its own
#   -D TEST_ALONE=A:B (may be empty): other suites in processes of their own
#   -D TEST_GROUP=N: at most N of the other suites to a process
# Starting a test program (a hundred and more shared libraries to load, and under the sanitizers
# the leak check at exit) takes far longer than most tests: one process per suite kept the passes
# to a fraction of their time, and a few suites to a process take a tenth of those starts. The long
# suites stay alone: CTest starts them first by their names' earlier times (tools/test), and they
# keep both processors busy while the short ones fill the rest.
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

# "seconds name" lines; "#" starts a comment.
set(alone "")
if(TEST_COSTS)
  file(STRINGS "${TEST_COSTS}" cost_lines REGEX "^[0-9]")
  foreach(line IN LISTS cost_lines)
    if(line MATCHES "^[0-9.]+[ \t]+([^ \t]+)$")
      list(APPEND alone "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()
string(REPLACE ":" ";" alone_too "${TEST_ALONE}")
list(APPEND alone ${alone_too})
if(NOT TEST_GROUP)
  set(TEST_GROUP 1)
endif()

string(REPLACE "," ";" labels "${TEST_LABELS}")
string(REPLACE ":" ";" excluded "${TEST_EXCLUDE}")
set(negative "")
if(TEST_EXCLUDE)
  set(negative "-${TEST_EXCLUDE}")
endif()
set(run "")
foreach(part IN LISTS command)
  string(APPEND run " [==[${part}]==]")
endforeach()
set(content "")
# One CTest test: the suites given, in one process.
macro(add_group)
  list(JOIN group "," group_name)
  list(JOIN group ".*:" group_filter)
  string(APPEND content "add_test([==[${group_name}]==]${run} [==[--gtest_filter=${group_filter}.*${negative}]==])\n")
  string(APPEND content "set_tests_properties([==[${group_name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKDIR}]==] TIMEOUT ${TEST_TIMEOUT}")
  if(labels)
    string(APPEND content " LABELS [==[${labels}]==]")
  endif()
  string(APPEND content ")\n")
  set(group "")
endmacro()
set(group "")
foreach(suite IN LISTS suites)
  # A suite whose every test runs alone has nothing left for its own process.
  if("${suite}.*" IN_LIST excluded)
    continue()
  endif()
  if(suite IN_LIST alone)
    set(waiting "${group}")
    set(group "${suite}")
    add_group()
    set(group "${waiting}")
    continue()
  endif()
  list(APPEND group "${suite}")
  list(LENGTH group grouped)
  if(grouped GREATER_EQUAL TEST_GROUP)
    add_group()
  endif()
endforeach()
if(group)
  add_group()
endif()
file(WRITE "${CTEST_FILE}" "${content}")
