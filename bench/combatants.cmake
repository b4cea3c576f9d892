valtoria_bench(bench_combatants SOURCES ${CMAKE_CURRENT_LIST_DIR}/combatants.cpp
  LINKS valtoria_app game_battle3d game_units game_data)
