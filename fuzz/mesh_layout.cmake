valtoria_fuzz(mesh_layout SOURCES ${CMAKE_CURRENT_LIST_DIR}/mesh_layout.cpp LINKS engine_object3d)
