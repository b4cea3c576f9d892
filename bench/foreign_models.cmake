valtoria_bench(bench_foreign_models
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/foreign_models.cpp ${CMAKE_CURRENT_LIST_DIR}/heap_count.cpp
  LINKS engine_converters engine_object3d platform platform_image)
valtoria_bench_peer(bench_foreign_models PEER assimp)
valtoria_bench_peer(bench_foreign_models PEER irrlicht SOURCES ${CMAKE_CURRENT_LIST_DIR}/foreign_models_irrlicht.cpp)
target_compile_definitions(bench_foreign_models PRIVATE VALTORIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
