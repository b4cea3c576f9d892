valtoria_fuzz(effect_compile_reply SOURCES ${CMAKE_CURRENT_LIST_DIR}/effect_compile_reply.cpp LINKS engine_effects)
