valtoria_fuzz(fuzz_shader_script SOURCES ${CMAKE_CURRENT_LIST_DIR}/shader_script.cpp LINKS engine_world)
