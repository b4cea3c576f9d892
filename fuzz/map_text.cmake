valtoria_fuzz(fuzz_map_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/map_text.cpp LINKS game_data)
