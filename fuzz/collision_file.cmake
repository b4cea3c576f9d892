valtoria_fuzz(collision_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/collision_file.cpp LINKS engine_collision)
