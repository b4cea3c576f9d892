valtoria_fuzz(fuzz_savegame SOURCES ${CMAKE_CURRENT_LIST_DIR}/savegame.cpp LINKS game_data)
