valtoria_bench(bench_game_flow SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_flow.cpp LINKS valtoria_app game_flow)
target_compile_definitions(bench_game_flow PRIVATE VALTORIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
