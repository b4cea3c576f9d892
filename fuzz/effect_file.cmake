valtoria_fuzz(effect_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/effect_file.cpp LINKS engine_effects)
