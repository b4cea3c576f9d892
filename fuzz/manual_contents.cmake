valtoria_fuzz(fuzz_manual_contents SOURCES ${CMAKE_CURRENT_LIST_DIR}/manual_contents.cpp LINKS game_map)
