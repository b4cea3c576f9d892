valtoria_fuzz(fuzz_map_xml SOURCES ${CMAKE_CURRENT_LIST_DIR}/map_xml.cpp LINKS game_data)
