valtoria_bench(bench_battle_shots SOURCES ${CMAKE_CURRENT_LIST_DIR}/battle_shots.cpp
  LINKS valtoria_app game_battle3d game_units game_data)
