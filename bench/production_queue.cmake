valtoria_bench(bench_production_queue SOURCES ${CMAKE_CURRENT_LIST_DIR}/production_queue.cpp LINKS game_flow)
