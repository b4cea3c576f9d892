valtoria_fuzz(fuzz_colour_key SOURCES ${CMAKE_CURRENT_LIST_DIR}/colour_key.cpp LINKS engine_world)
