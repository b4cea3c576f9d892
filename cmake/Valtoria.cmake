# Build helpers shared by every module folder.
#
#   valtoria_module(<target> SOURCES <files...> [LINKS <targets...>])
#       one static library per module folder; headers are included from the
#       repository root ("engine/core/core_data.h").
#   valtoria_test(<target> SOURCES <files...> [LINKS <targets...>])
#       a GoogleTest executable linked with the shared test main, discovered
#       per test; every test runs headless with fresh user folders.
#   valtoria_fuzz(<target> SOURCES <files...> [LINKS <targets...>])
#       a libFuzzer target; built only with VALTORIA_FUZZ.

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
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_LINKS)
    target_link_libraries(${target} PUBLIC ${ARG_LINKS})
  endif()
endfunction()

function(valtoria_test target)
  if(NOT VALTORIA_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  valtoria_sources_present(present ${ARG_SOURCES})
  if(NOT present)
    return()
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE valtoria_test_main ${ARG_LINKS})
  # The test main sets the environment every test runs in (see tests/support).
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    DISCOVERY_TIMEOUT 60
  )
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
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${target} PRIVATE ${ARG_LINKS})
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
