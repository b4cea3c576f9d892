# The monthly settling of every province's slots and the placement of one stack.
valtoria_bench(bench_unit_slots SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit_slots.cpp
  LINKS game_units engine_object3d engine_world engine_commands_object3d GTest::gtest)
