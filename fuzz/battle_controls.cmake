valtoria_fuzz(fuzz_battle_controls SOURCES ${CMAKE_CURRENT_LIST_DIR}/battle_controls.cpp LINKS game_battle3d)
