valtoria_fuzz(terrain SOURCES ${CMAKE_CURRENT_LIST_DIR}/terrain.cpp LINKS engine_terrain)
