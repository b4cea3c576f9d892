valtoria_fuzz(fuzz_combatant_spawn_control SOURCES ${CMAKE_CURRENT_LIST_DIR}/combatant_spawn_control.cpp
  LINKS valtoria_app game_battle3d game_units game_data)
