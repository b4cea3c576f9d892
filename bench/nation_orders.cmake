valtoria_bench(bench_nation_orders SOURCES ${CMAKE_CURRENT_LIST_DIR}/nation_orders.cpp
  LINKS game_net game_data engine_memblock engine_net engine_commands engine_core platform_net platform)
if(TARGET bench_nation_orders)
  target_include_directories(bench_nation_orders PRIVATE ${PROJECT_SOURCE_DIR})
endif()
