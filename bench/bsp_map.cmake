# A large map loaded from its archive (beside Irrlicht's loader when it is
# installed) and 5,000 shaders parsed.
valtoria_bench(bench_bsp_map SOURCES ${CMAKE_CURRENT_LIST_DIR}/bsp_map.cpp LINKS engine_world)
valtoria_bench_peer(bench_bsp_map PEER irrlicht SOURCES ${CMAKE_CURRENT_LIST_DIR}/bsp_map_irrlicht.cpp)
