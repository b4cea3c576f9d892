valtoria_fuzz(model_md2 SOURCES ${CMAKE_CURRENT_LIST_DIR}/model_md2.cpp LINKS engine_converters engine_object3d platform_xfile)
