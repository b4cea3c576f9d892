valtoria_fuzz(fuzz_ibsp_map SOURCES ${CMAKE_CURRENT_LIST_DIR}/ibsp_map.cpp LINKS engine_world)
