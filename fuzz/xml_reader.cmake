valtoria_fuzz(fuzz_xml_reader SOURCES ${CMAKE_CURRENT_LIST_DIR}/xml_reader.cpp LINKS game_data)
