valtoria_fuzz(model_3ds SOURCES ${CMAKE_CURRENT_LIST_DIR}/model_3ds.cpp LINKS engine_converters engine_object3d platform_xfile)
