# The province flood and the marking of stacks in reach, on the shipped sample
# map and on a synthetic map of 160 provinces with 12 links each; Boost.Graph's
# breadth-first search runs beside them on the same graph when its headers are there.
include(CheckIncludeFileCXX)
check_include_file_cxx(boost/graph/breadth_first_search.hpp VALTORIA_HAVE_BOOST_GRAPH)
valtoria_bench(bench_unit_reach
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit_reach.cpp ${PROJECT_SOURCE_DIR}/tests/game/units/movement/sample_scenario.cpp
  LINKS game_units GTest::gtest)
target_include_directories(bench_unit_reach PRIVATE ${PROJECT_SOURCE_DIR}/tests/game/units/movement)
if(VALTORIA_HAVE_BOOST_GRAPH)
  target_compile_definitions(bench_unit_reach PRIVATE VALTORIA_BENCH_BOOST_GRAPH=1)
endif()
