# Build helpers shared by every module folder.
#
#   valtoria_module(<target> SOURCES <files...> [LINKS <targets...>])
#       one static library per module folder; headers are included from the
#       repository root ("engine/core/core_data.h").
#   valtoria_test(<target> SOURCES <files...> [LINKS <targets...>] [PROCESSORS <n>])
#       a GoogleTest executable linked with the shared test main, discovered
#       per test; every test runs headless with fresh user folders. PROCESSORS
#       is how many cores one of its tests keeps busy (ctest -j counts them):
#       by default 2 when the target depends on another program of the build
#       (a peer or tool the tests start), else 1.
#   valtoria_test_support(<target> SOURCES <files...> [LINKS <targets...>])
#       helpers that several test programs name among their sources, compiled
#       once: a test program naming one of these files links the library.
#   valtoria_test_program(<test> <macro> <program> [TESTS <regex>])
#       a program of the build that the test starts: built before the test,
#       its path is <macro> in the generated header "<macro in lower case>.h".
#       With TESTS, only the tests whose names match <regex> start it: they
#       count two processors, the target's other tests one.
#   valtoria_fuzz(<target> SOURCES <files...> [LINKS <targets...>])
#       a libFuzzer target; built only with VALTORIA_FUZZ.

# ---- Build speed -------------------------------------------------------------
# A full build of both trees is most of a CI run. The test programs share one
# precompiled header of GoogleTest and the standard library, they carry line
# tables only (enough for stack traces and the sanitizers' reports), and
# linking uses mold or lld when installed.
set(VALTORIA_DEBUG_INFO "full" CACHE STRING "Debug information of the libraries and programs: full or lines (test programs always carry lines)")
set(VALTORIA_LINKER "" CACHE STRING "Linker given to -fuse-ld (mold, lld, bfd; default: the compiler's); empty picks mold or lld when installed")

if(VALTORIA_LINKER STREQUAL "")
  include(CheckLinkerFlag)
  foreach(linker mold lld)
    check_linker_flag(CXX "-fuse-ld=${linker}" VALTORIA_LINKER_${linker})
    if(VALTORIA_LINKER_${linker})
      add_link_options(-fuse-ld=${linker})
      break()
    endif()
  endforeach()
elseif(NOT VALTORIA_LINKER STREQUAL "default")
  add_link_options(-fuse-ld=${VALTORIA_LINKER})
endif()

# Unity builds: every target compiles its sources in batches of
# VALTORIA_UNITY_BATCH files, one compiler run a batch, so that the headers a
# folder's files share are read and compiled once a batch instead of once a
# file. A new source joins its target's batches by itself. The sources named
# in cmake/unity_apart.cmake are compiled on their own (file-local names that
# another file of their target also defines). -DVALTORIA_UNITY=ON turns it
# on; off, every file is compiled on its own (a change then rebuilds only its
# own file).
option(VALTORIA_UNITY "Compile each target's sources in batches (unity build)" OFF)
set(VALTORIA_UNITY_BATCH 16 CACHE STRING "Sources in one unit of a unity build")
if(VALTORIA_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VALTORIA_UNITY_BATCH})
endif()

# The targets of <folder> and of every folder below it.
function(valtoria_targets_below out folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(child ${children})
    valtoria_targets_below(below ${child})
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Marks the sources named in cmake/unity_apart.cmake in every target of
# <folder> and below that compiles them.
function(valtoria_unity_apart folder)
  get_property(apart GLOBAL PROPERTY VALTORIA_UNITY_APART)
  valtoria_targets_below(targets ${folder})
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    foreach(source ${sources})
      get_filename_component(absolute ${source} ABSOLUTE BASE_DIR ${dir})
      file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${absolute})
      if(path IN_LIST apart)
        set_source_files_properties(${absolute} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()
# -DVALTORIA_UNITY_KEEP_APART=OFF batches those too: with -DVALTORIA_UNITY_BATCH=0
# (each target in one unit) the build then names every clash.
option(VALTORIA_UNITY_KEEP_APART "Compile the sources of cmake/unity_apart.cmake on their own" ON)
if(VALTORIA_UNITY AND VALTORIA_UNITY_KEEP_APART)
  include(${CMAKE_CURRENT_LIST_DIR}/unity_apart.cmake)
  set_property(GLOBAL PROPERTY VALTORIA_UNITY_APART ${VALTORIA_UNITY_APART})
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL valtoria_unity_apart ${PROJECT_SOURCE_DIR})
endif()

# The headers nearly every test source reads, precompiled once (see tests/support).
set(VALTORIA_TEST_HEADERS
  <gtest/gtest.h> <algorithm> <array> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem>
  <fstream> <functional> <map> <memory> <set> <sstream> <string> <vector>)

# The module libraries are shared libraries in a tree that builds the tests:
# the ~130 test programs then load one copy of the library code instead of
# each carrying its own (a full sanitizer tree shrinks from ~5 GB to a fraction,
# and linking a test program costs little). A tree without the tests (the game
# as shipped) keeps them static.
if(VALTORIA_TESTS)
  set(VALTORIA_LIBRARY_DEFAULT SHARED)
else()
  set(VALTORIA_LIBRARY_DEFAULT STATIC)
endif()
set(VALTORIA_LIBRARIES ${VALTORIA_LIBRARY_DEFAULT} CACHE STRING "Kind of the module libraries: SHARED or STATIC")
set_property(CACHE VALTORIA_LIBRARIES PROPERTY STRINGS SHARED STATIC)
if(VALTORIA_LIBRARIES STREQUAL "SHARED")
  # All in one folder: one entry in the programs' run path. A library that
  # changes relinks itself, not every program that loads it.
  set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
  # A shared library links only when it names every library it uses: left
  # open, a missing name shows only in a tree of static libraries, and there
  # only in the programs whose link order happens to miss it. (The
  # sanitizers' and the fuzzer's runtimes come with the programs, so those
  # trees leave the symbols open.)
  if(NOT VALTORIA_SANITIZE AND NOT VALTORIA_FUZZ)
    add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>:LINKER:-z,defs>)
  endif()
endif()

# Two libraries that call each other: static libraries name each other (the
# linker goes round); shared ones leave the other's symbols open, both are
# loaded by every program that links <from>.
function(valtoria_link_mutual from to)
  if(VALTORIA_LIBRARIES STREQUAL "SHARED")
    target_link_libraries(${from} INTERFACE ${to})
    target_link_options(${from} PRIVATE LINKER:-z,undefs)
  else()
    target_link_libraries(${from} PUBLIC ${to})
  endif()
endfunction()

function(valtoria_library_build_speed target)
  if(VALTORIA_DEBUG_INFO STREQUAL "lines")
    target_compile_options(${target} PRIVATE $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
  endif()
endfunction()

# Test programs, their helpers and the fuzz targets: line tables only (full
# debug information costs a third of their compile time). In an optimized
# tree their own sources take -Og: optimizing the long bodies that the
# assertion macros expand to costs up to half of a test source's compile
# time, while the tests' own code does little of the work. The code under
# test keeps the tree's optimization.
function(valtoria_test_build_speed target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug,RelWithDebInfo>:-g1>
    $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-Og>)
endfunction()

# The shared precompiled header, unless the target defines macros of its own
# (a header precompiled without them would not fit): then one of its own.
function(valtoria_test_headers target)
  get_target_property(definitions ${target} COMPILE_DEFINITIONS)
  if(definitions)
    target_precompile_headers(${target} PRIVATE ${VALTORIA_TEST_HEADERS})
  else()
    target_precompile_headers(${target} REUSE_FROM valtoria_test_main)
  endif()
endfunction()

# A folder being written may name a file that is not there yet: such a
# target is skipped with a warning, so that the rest of the tree configures.
function(valtoria_sources_present out)
  set(present TRUE)
  foreach(source ${ARGN})
    if(NOT IS_ABSOLUTE ${source})
      set(source ${CMAKE_CURRENT_SOURCE_DIR}/${source})
    endif()
    if(NOT EXISTS ${source})
      message(WARNING "skipping a target: ${source} does not exist")
      set(present FALSE)
    endif()
  endforeach()
  if(NOT ARGN)
    set(present FALSE)
  endif()
  set(${out} ${present} PARENT_SCOPE)
endfunction()

function(valtoria_module target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  valtoria_sources_present(present ${ARG_SOURCES})
  if(NOT present)
    return()
  endif()
  add_library(${target} ${VALTORIA_LIBRARIES} ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_LINKS)
    target_link_libraries(${target} PUBLIC ${ARG_LINKS})
  endif()
  valtoria_library_build_speed(${target})
endfunction()

# A shared module whose own calls go straight to its functions: not through
# their exported entries (no other library replaces them), so that calls
# inside the module can be inlined and need no lookup. For the modules whose
# entries run at every frame step, one calling the next.
function(valtoria_direct_calls target)
  if(NOT TARGET ${target} OR NOT VALTORIA_LIBRARIES STREQUAL "SHARED")
    return()
  endif()
  target_compile_options(${target} PRIVATE -fno-semantic-interposition)
  target_link_options(${target} PRIVATE LINKER:-Bsymbolic-functions)
endfunction()

function(valtoria_test_support target)
  if(NOT VALTORIA_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  valtoria_sources_present(present ${ARG_SOURCES})
  if(NOT present)
    return()
  endif()
  add_library(${target} STATIC ${ARG_SOURCES})
  target_link_libraries(${target} PUBLIC valtoria_test_main ${ARG_LINKS})
  valtoria_test_build_speed(${target})
  cmake_language(EVAL CODE "cmake_language(DEFER CALL valtoria_test_headers [[${target}]])")
  foreach(source ${ARG_SOURCES})
    get_filename_component(source ${source} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY VALTORIA_TEST_SUPPORT_SOURCES ${source})
    set_property(GLOBAL PROPERTY VALTORIA_TEST_SUPPORT_OF_${source} ${target})
  endforeach()
endfunction()

function(valtoria_test target)
  if(NOT VALTORIA_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "PROCESSORS" "SOURCES;LINKS" ${ARGN})
  valtoria_sources_present(present ${ARG_SOURCES})
  if(NOT present)
    return()
  endif()
  # Shared helpers come from their library, compiled once.
  get_property(support GLOBAL PROPERTY VALTORIA_TEST_SUPPORT_SOURCES)
  set(sources)
  set(libraries)
  foreach(source ${ARG_SOURCES})
    get_filename_component(path ${source} ABSOLUTE)
    if(path IN_LIST support)
      get_property(library GLOBAL PROPERTY VALTORIA_TEST_SUPPORT_OF_${path})
      list(APPEND libraries ${library})
    else()
      list(APPEND sources ${source})
    endif()
  endforeach()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE valtoria_test_main ${libraries} ${ARG_LINKS})
  valtoria_test_build_speed(${target})
  if(ARG_PROCESSORS)
    set_property(TARGET ${target} PROPERTY VALTORIA_TEST_PROCESSORS ${ARG_PROCESSORS})
  endif()
  # Discovered once the folder is read, so that what the folder adds after
  # this call (a program the tests start, their processors) is seen.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL valtoria_discover_tests [[${target}]])")
endfunction()

# The test main sets the environment every test runs in (see tests/support).
function(valtoria_discover_tests target)
  valtoria_test_headers(${target})
  set_property(TARGET ${target} PROPERTY VALTORIA_TEST_SPEED_SET TRUE)
  get_target_property(processors ${target} VALTORIA_TEST_PROCESSORS)
  if(NOT processors)
    set(processors 1)
    get_target_property(dependencies ${target} MANUALLY_ADDED_DEPENDENCIES)
    foreach(dependency ${dependencies})
      if(TARGET ${dependency})
        get_target_property(type ${dependency} TYPE)
        if(type STREQUAL "EXECUTABLE")
          set(processors 2)
        endif()
      endif()
    endforeach()
  endif()
  get_target_property(starters ${target} VALTORIA_TEST_PROGRAM_TESTS)
  if(starters AND processors EQUAL 2)
    set(processors 1)
  else()
    set(starters "")
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES PROCESSORS ${processors}
  )
  # The tests found are known only when CTest runs: a file read after the
  # discovery's own gives the tests that start a program their processors.
  if(starters)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_processors.cmake)
    file(WRITE ${file} "foreach(test IN LISTS ${target}_TESTS)\n"
      "  if(test MATCHES [==[${starters}]==])\n"
      "    set_tests_properties(\"\${test}\" PROPERTIES PROCESSORS 2)\n"
      "  endif()\n"
      "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
  endif()
endfunction()

# A header rather than a macro on the command line: a test program that
# defines no macro of its own shares the precompiled header.
function(valtoria_test_program test macro program)
  cmake_parse_arguments(ARG "" "TESTS" "" ${ARGN})
  if(ARG_TESTS)
    set_property(TARGET ${test} APPEND PROPERTY VALTORIA_TEST_PROGRAM_TESTS ${ARG_TESTS})
  endif()
  string(TOLOWER ${macro} header)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${test}_programs)
  file(GENERATE OUTPUT ${folder}/${header}.h
    CONTENT "#pragma once\n#define ${macro} \"$<TARGET_FILE:${program}>\"\n")
  target_include_directories(${test} PRIVATE ${folder})
  add_dependencies(${test} ${program})
endfunction()

# Test programs that a folder makes by hand (add_executable with the test
# main): the same line tables and precompiled header as the others.
function(valtoria_finish_tests folder)
  valtoria_targets_below(targets ${folder})
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(done ${target} VALTORIA_TEST_SPEED_SET)
    if(type STREQUAL "EXECUTABLE" AND "valtoria_test_main" IN_LIST links AND NOT done)
      valtoria_test_build_speed(${target})
      valtoria_test_headers(${target})
    endif()
  endforeach()
endfunction()

function(valtoria_fuzz target)
  if(NOT VALTORIA_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  valtoria_sources_present(present ${ARG_SOURCES})
  if(NOT present)
    return()
  endif()
  add_executable(${target} ${ARG_SOURCES})
  # One source each: nothing to batch.
  set_property(TARGET ${target} PROPERTY UNITY_BUILD OFF)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${target} PRIVATE ${ARG_LINKS})
  valtoria_test_build_speed(${target})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# Adds every folder below <dir>/ (one level, and one more for the tests' mirror)
# that has a CMakeLists.txt, so that a new module only needs its own folder.
function(valtoria_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()
