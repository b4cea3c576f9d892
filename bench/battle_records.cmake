valtoria_bench(bench_battle_records SOURCES ${CMAKE_CURRENT_LIST_DIR}/battle_records.cpp
  LINKS valtoria_app game_battle3d game_net game_data)
