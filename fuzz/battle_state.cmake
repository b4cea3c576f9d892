valtoria_fuzz(fuzz_battle_state SOURCES ${CMAKE_CURRENT_LIST_DIR}/battle_state.cpp LINKS game_battle3d game_data)
