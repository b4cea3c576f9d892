valtoria_bench(bench_battle_frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/battle_frame.cpp
  LINKS valtoria_app game_battle3d game_units game_data)
