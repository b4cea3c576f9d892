valtoria_fuzz(model_mdl SOURCES ${CMAKE_CURRENT_LIST_DIR}/model_mdl.cpp LINKS engine_converters engine_object3d platform_xfile)
