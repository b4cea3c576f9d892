valtoria_fuzz(fuzz_state_xml SOURCES ${CMAKE_CURRENT_LIST_DIR}/state_xml.cpp LINKS game_data)
