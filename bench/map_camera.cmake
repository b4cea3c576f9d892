valtoria_bench(bench_map_camera SOURCES ${CMAKE_CURRENT_LIST_DIR}/map_camera.cpp LINKS valtoria_app game_map)
target_compile_definitions(bench_map_camera PRIVATE VALTORIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
