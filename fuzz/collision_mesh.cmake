valtoria_fuzz(collision_mesh SOURCES ${CMAKE_CURRENT_LIST_DIR}/collision_mesh.cpp LINKS engine_collision)
