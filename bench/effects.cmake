valtoria_bench(bench_effects SOURCES ${CMAKE_CURRENT_LIST_DIR}/effects.cpp LINKS engine_effects)
