valtoria_fuzz(object_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/object_file.cpp LINKS engine_object3d)
