valtoria_fuzz(fuzz_map_definition SOURCES ${CMAKE_CURRENT_LIST_DIR}/map_definition.cpp LINKS game_map)
