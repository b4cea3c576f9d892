valtoria_fuzz(fuzz_event_script SOURCES ${CMAKE_CURRENT_LIST_DIR}/event_script.cpp LINKS platform)
