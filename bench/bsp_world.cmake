# Drawing a map of about 20,000 faces at 800 x 600 on the GL device, and probe
# sweeps through it.
valtoria_bench(bench_bsp_world SOURCES ${CMAKE_CURRENT_LIST_DIR}/bsp_world.cpp LINKS engine_world)
