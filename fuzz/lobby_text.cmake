valtoria_fuzz(fuzz_lobby_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/lobby_text.cpp LINKS game_net)
