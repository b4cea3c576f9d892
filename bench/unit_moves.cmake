# The path step of a stack on the sample map and on 160 synthetic provinces,
# and a whole move from the mover to the arrival against recording members.
valtoria_bench(bench_unit_moves
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit_moves.cpp ${PROJECT_SOURCE_DIR}/tests/game/units/movement/sample_scenario.cpp
  LINKS game_units engine_object3d engine_world engine_commands_object3d GTest::gtest)
target_include_directories(bench_unit_moves PRIVATE ${PROJECT_SOURCE_DIR}/tests/game/units/movement)
