valtoria_bench(bench_battle_field SOURCES ${CMAKE_CURRENT_LIST_DIR}/battle_field.cpp LINKS game_battle3d platform)
