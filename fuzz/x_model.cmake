valtoria_fuzz(x_model SOURCES ${CMAKE_CURRENT_LIST_DIR}/x_model.cpp LINKS engine_converters engine_object3d platform_xfile)
