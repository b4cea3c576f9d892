valtoria_fuzz(bsp_compile SOURCES ${CMAKE_CURRENT_LIST_DIR}/bsp_compile.cpp LINKS engine_world engine_object3d)
