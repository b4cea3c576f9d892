valtoria_fuzz(fuzz_saved_games SOURCES ${CMAKE_CURRENT_LIST_DIR}/saved_games.cpp LINKS valtoria_app game_map game_data)
