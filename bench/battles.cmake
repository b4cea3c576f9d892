# Whole province battles of 16 against 16 stacks of 10 (land, sea, air), pauses passed at once.
valtoria_bench(bench_battles SOURCES ${CMAKE_CURRENT_LIST_DIR}/battles.cpp
  LINKS game_units engine_object3d engine_world engine_commands_object3d GTest::gtest)
