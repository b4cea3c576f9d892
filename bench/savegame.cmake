valtoria_bench(bench_savegame SOURCES ${CMAKE_CURRENT_LIST_DIR}/savegame.cpp LINKS game_data)
