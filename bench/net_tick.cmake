valtoria_bench(bench_net_tick SOURCES ${CMAKE_CURRENT_LIST_DIR}/net_tick.cpp
  LINKS game_net game_data engine_memblock engine_net engine_commands engine_core platform_net platform)
