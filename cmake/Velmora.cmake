# The sanitizer build links these as shared libraries: the scanline renderer's span procedures,
# instrumented, are half of every test program that reaches the 3D engine, and one copy of them does
# for all. They need nothing of the tree but each other.
set(VELMORA_SANITIZER_SHARED PB_Core PB_3d)

# velmora_library(<name> SOURCES <files...> [DEPENDS <targets...>])
#   One static library per folder; includes are rooted at the repository.
function(velmora_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  if(VELMORA_SANITIZE AND name IN_LIST VELMORA_SANITIZER_SHARED)
    add_library(${name} SHARED ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/lib")
    install(TARGETS ${name} LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}")
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  if(VELMORA_UNITY_LIBRARIES)
    velmora_unity(${name} ${VELMORA_UNITY_LIBRARY_BATCH} ${ARG_SOURCES})
  endif()
endfunction()

# velmora_unity(<target> <batch size> <sources...>)
#   Compiles the target's files in batches of the given size but those VELMORA_UNITY_ALONE lists.
function(velmora_unity name batch)
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  # In a batch GCC takes each file for a header, and warns of its types in an unnamed namespace as
  # a header's.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  foreach(source IN LISTS ARGN)
    get_filename_component(path "${source}" ABSOLUTE)
    file(RELATIVE_PATH path "${PROJECT_SOURCE_DIR}" "${path}")
    if(path IN_LIST VELMORA_UNITY_ALONE)
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# Test files are most of the compile time, and most of each one's time is the headers it shares with
# the others: compiled in batches, a cold build takes a fraction of the time.
option(VELMORA_UNITY_TESTS "Build each test executable's files in batches" ON)
# Thirty-two to a unit: units share the instantiations of the headers they all use (two sanitized
# units of QEngine's tests took 28 s and 37 s alone, 56 s as one). Cold, the test code took 3 to 6 %
# less processor time at 32 than at 16, in both builds; 48 gained nothing more in the sanitizer build
# and took a fifth more memory a compile (2.1 GB). Files keep their own names apart
# (tests/unity_alone.cmake): batches of 24, 32 and 48 build alike.
set(VELMORA_UNITY_BATCH 32 CACHE STRING "Test files compiled together in one unit")
# The library files do too: most of a small unit's time is the headers its neighbours parse as well.
option(VELMORA_UNITY_LIBRARIES "Build each library's files in batches" ON)
set(VELMORA_UNITY_LIBRARY_BATCH 16 CACHE STRING "Library files compiled together in one unit")
# The files compiled on their own, outside the batches (repository-relative paths).
include("${CMAKE_CURRENT_LIST_DIR}/../tests/unity_alone.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/unity_alone.cmake")

# Test code runs briefly but compiles long: unoptimised it takes about a third of the time.
# The libraries under test keep the build type's optimisation.
set(VELMORA_TEST_OPTIMISE "$<$<OR:$<CONFIG:RelWithDebInfo,Release>,$<BOOL:${VELMORA_SANITIZE}>>:-O0>")
# Sanitized, the test code's address checks are calls into the runtime, as the edge-scanner
# members' are (PB_3d), instead of inline code: the same checks, with less code to optimise (all
# test code 12 % faster to compile). Where a program's tests loop in their own code over many
# pixels or much text, the calls cost its tests more run time than its compile saves: those
# programs keep the checks inline (velmora_tests' INLINE_ADDRESS_CHECKS; docs/ci-history.md has the
# figures). The precompiled GoogleTest holds no code, so it serves both kinds.
set(VELMORA_TEST_ADDRESS_CALLS "")
if(VELMORA_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(VELMORA_TEST_ADDRESS_CALLS --param=asan-instrumentation-with-call-threshold=0)
elseif(VELMORA_SANITIZE)
  set(VELMORA_TEST_ADDRESS_CALLS "SHELL:-mllvm -asan-instrumentation-with-call-threshold=0")
endif()

# velmora_test_pch()
#   The precompiled GoogleTest the test programs share, built with their compile options.
function(velmora_test_pch)
  file(WRITE "${CMAKE_BINARY_DIR}/velmora_test_pch.cpp" "")
  add_library(velmora_test_pch OBJECT "${CMAKE_BINARY_DIR}/velmora_test_pch.cpp")
  target_link_libraries(velmora_test_pch PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(velmora_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  target_compile_options(velmora_test_pch PRIVATE ${VELMORA_TEST_OPTIMISE})
endfunction()

# The long suites run each in a process of its own (tools/test-costs), as do those
# tests/suites_alone.cmake lists. Both lists are in every test program's post-link step (the first
# by its digest), so that a change to either relinks the programs and groups their suites anew.
set(VELMORA_TEST_COSTS "${PROJECT_SOURCE_DIR}/tools/test-costs")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VELMORA_TEST_COSTS}")
file(SHA1 "${VELMORA_TEST_COSTS}" VELMORA_TEST_COSTS_SHA1)
include("${CMAKE_CURRENT_LIST_DIR}/../tests/suites_alone.cmake")
string(REPLACE ";" ":" VELMORA_SUITES_ALONE "${VELMORA_SUITES_ALONE}")
# The other suites of a program, this many to a process.
set(VELMORA_TEST_GROUP 12 CACHE STRING "Short GoogleTest suites run in one test process")

# velmora_tests(<name> SOURCES <files...> DEPENDS <targets...> [LABELS <labels...>]
#               [THREADS <gtest filter>] [INLINE_ADDRESS_CHECKS])
#   One GoogleTest executable per library; each test runs from the repository root
#   so tests can reach ../shared/corpora and tests/data by relative path.
#   The tests THREADS matches (a --gtest_filter pattern list, "A.*:B.C") also get the label
#   `threads`: the ones that run code on several threads, which the ThreadSanitizer pass runs.
#   The files VELMORA_UNITY_ALONE lists compile on their own, outside the batches.
#   INLINE_ADDRESS_CHECKS: the sanitized test code keeps its address checks inline, for programs
#   whose tests spend their time in their own loops (VELMORA_TEST_ADDRESS_CALLS).
function(velmora_tests name)
  cmake_parse_arguments(ARG "INLINE_ADDRESS_CHECKS" "THREADS" "SOURCES;DEPENDS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} velmora_test_tools velmora_test_main GTest::gtest GTest::gmock)
  # Test files are most of the compile time: they build in batches, over a precompiled GoogleTest.
  if(VELMORA_UNITY_TESTS)
    velmora_unity(${name} ${VELMORA_UNITY_BATCH} ${ARG_SOURCES})
  endif()
  # Every test program reuses one precompiled GoogleTest: one per program cost gigabytes of disk.
  # An unusable header is an error (-Winvalid-pch), not a silent slow compile.
  target_precompile_headers(${name} REUSE_FROM velmora_test_pch)
  target_compile_options(${name} PRIVATE -Winvalid-pch)
  target_compile_options(${name} PRIVATE ${VELMORA_TEST_OPTIMISE})
  if(NOT ARG_INLINE_ADDRESS_CHECKS)
    target_compile_options(${name} PRIVATE ${VELMORA_TEST_ADDRESS_CALLS})
  endif()
  # Test batches collect less often in the normal build too (CMakeLists.txt); the sanitizer build
  # has it tree-wide already.
  if(NOT VELMORA_SANITIZE)
    target_compile_options(${name} PRIVATE ${VELMORA_GCC_COLLECT_LESS})
  endif()
  # A sanitized test program holds millions of relative relocations (the checks' records of
  # places and types), which a position-independent program writes into its pages at every
  # start, once per suite process. Linked at a fixed address it has none: the same code,
  # started in about half the time.
  if(VELMORA_SANITIZE)
    target_link_options(${name} PRIVATE -no-pie)
  endif()
  # Each gui test gets an X server of its own, so the gui tests can run in parallel.
  if("gui" IN_LIST ARG_LABELS)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tools/xvfb-one")
  endif()
  set(props "")
  if(ARG_LABELS)
    set(props LABELS "${ARG_LABELS}")
  endif()
  # Headless tests run a few GoogleTest suites to a process, the long ones alone (see
  # VelmoraSuiteTests.cmake): starting a test program costs more than most of its tests do. The gui
  # tests keep a process and an X server per test, and so does each test THREADS names; the
  # ThreadSanitizer build lists every test alone.
  if(NOT "gui" IN_LIST ARG_LABELS AND NOT VELMORA_TSAN)
    if(ARG_THREADS)
      gtest_discover_tests(${name}
        WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
        DISCOVERY_TIMEOUT 60
        TEST_FILTER "${ARG_THREADS}"
        PROPERTIES LABELS "threads" TIMEOUT 300)
    endif()
    set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
    string(REPLACE ";" "," labels "${ARG_LABELS}")
    if(VELMORA_SANITIZE)
      set(timeout 1200)
    else()
      set(timeout 600)
    endif()
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND "${CMAKE_COMMAND}" -D "TEST_BINARY=$<TARGET_FILE:${name}>" -D "TEST_EMULATOR="
              -D "TEST_WORKDIR=${PROJECT_SOURCE_DIR}" -D "TEST_LABELS=${labels}" -D TEST_TIMEOUT=${timeout}
              -D "TEST_EXCLUDE=${ARG_THREADS}" -D "TEST_COSTS=${VELMORA_TEST_COSTS}"
              -D "TEST_COSTS_SHA1=${VELMORA_TEST_COSTS_SHA1}" -D "TEST_GROUP=${VELMORA_TEST_GROUP}"
              -D "TEST_ALONE=${VELMORA_SUITES_ALONE}"
              -D "CTEST_FILE=${ctest_file}" -P "${PROJECT_SOURCE_DIR}/cmake/VelmoraSuiteTests.cmake"
      BYPRODUCTS "${ctest_file}"
      VERBATIM)
    # The suites are listed when the program links; until then ctest names it as not built.
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
    file(WRITE "${include_file}"
      "if(EXISTS \"${ctest_file}\")\n  include(\"${ctest_file}\")\nelse()\n"
      "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
    return()
  endif()
  set(filter "")
  if(ARG_THREADS)
    gtest_discover_tests(${name}
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "${ARG_THREADS}"
      PROPERTIES LABELS "threads" TIMEOUT 300)
    set(filter TEST_FILTER "-${ARG_THREADS}")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    DISCOVERY_TIMEOUT 60
    ${filter}
    PROPERTIES ${props} TIMEOUT 300)
endfunction()

# velmora_bench(<name> SOURCES <files...> DEPENDS <targets...>)
function(velmora_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} benchmark::benchmark benchmark::benchmark_main)
  # tools/bench builds them all through this one target.
  if(NOT TARGET velmora_benchmarks)
    add_custom_target(velmora_benchmarks)
  endif()
  add_dependencies(velmora_benchmarks ${name})
endfunction()

# velmora_soname(<variable> <library file>)
#   The shared library's SONAME (e.g. libportaudio.so.2), for the libraries the program loads on
#   first use (rv_base/rv_lazylibrary.h); a configure error when it has none.
function(velmora_soname variable library)
  get_filename_component(real "${library}" REALPATH)
  execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${real}" OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
  string(REGEX MATCH "SONAME +([^ \n]+)" found "${dump}")
  if(failed OR NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "no SONAME in ${library}")
  endif()
  set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
