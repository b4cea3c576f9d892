valtoria_bench(bench_universe_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/universe_files.cpp LINKS engine_world engine_object3d platform)
