valtoria_bench(bench_map_input SOURCES ${CMAKE_CURRENT_LIST_DIR}/map_input.cpp
  LINKS valtoria_app game_map game_data)
target_compile_definitions(bench_map_input PRIVATE VALTORIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
