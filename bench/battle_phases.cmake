# The sea and air battle phases of ten battles each, pauses passed at once; the retreat pick by neighbours.
valtoria_bench(bench_battle_phases SOURCES ${CMAKE_CURRENT_LIST_DIR}/battle_phases.cpp
  LINKS game_units engine_object3d engine_world engine_commands_object3d GTest::gtest)
