valtoria_bench(bench_map_objects SOURCES ${CMAKE_CURRENT_LIST_DIR}/map_objects.cpp
  LINKS valtoria_app game_map game_data)
target_compile_definitions(bench_map_objects PRIVATE VALTORIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
