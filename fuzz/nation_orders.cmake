valtoria_fuzz(fuzz_nation_orders SOURCES ${CMAKE_CURRENT_LIST_DIR}/nation_orders.cpp
  LINKS game_net game_data engine_memblock engine_commands engine_core platform)
