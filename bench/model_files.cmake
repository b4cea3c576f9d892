# Model loads from files other tools wrote (the assimp-testmodels package's
# X, 3DS, MD2 and MDL files, and MD3 players in a full folder), by absolute
# and by game path, beside assimp and Irrlicht on the same files.
valtoria_bench(bench_model_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/model_files.cpp
  LINKS engine_object3d engine_converters engine_world engine_camera engine_image platform)
target_compile_definitions(bench_model_files PRIVATE VALTORIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
valtoria_bench_peer(bench_model_files PEER assimp)
valtoria_bench_peer(bench_model_files PEER irrlicht SOURCES ${CMAKE_CURRENT_LIST_DIR}/foreign_models_irrlicht.cpp)
