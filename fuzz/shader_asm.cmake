valtoria_fuzz(shader_asm SOURCES ${CMAKE_CURRENT_LIST_DIR}/shader_asm.cpp LINKS engine_effects)
