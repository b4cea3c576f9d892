valtoria_bench(bench_models SOURCES ${CMAKE_CURRENT_LIST_DIR}/models.cpp LINKS engine_converters engine_object3d)
target_compile_definitions(bench_models PRIVATE VALTORIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
valtoria_bench_peer(bench_models PEER assimp)
valtoria_bench_peer(bench_models PEER irrlicht SOURCES ${CMAKE_CURRENT_LIST_DIR}/models_irrlicht.cpp)
