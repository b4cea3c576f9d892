# The computer player's monthly planner per nation, on the shipped sample
# scenario and on a synthetic full map (160 provinces, every one of the 5,120
# slots filled, 10 majors at war in two sides), with the count of reach floods.
valtoria_bench(bench_ai_planner
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ai_planner.cpp ${PROJECT_SOURCE_DIR}/tests/game/units/movement/sample_scenario.cpp
  LINKS game_ai game_flow game_units GTest::gtest)
target_include_directories(bench_ai_planner PRIVATE ${PROJECT_SOURCE_DIR}/tests/game/units/movement)
