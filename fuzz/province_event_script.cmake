valtoria_fuzz(fuzz_province_event_script SOURCES ${CMAKE_CURRENT_LIST_DIR}/province_event_script.cpp LINKS game_flow)
