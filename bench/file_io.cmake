valtoria_bench(bench_file_io SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_io.cpp LINKS engine_commands_file engine_file)
