# The world-map scene of the sample: build, climate rebuild, and resident
# memory over many rebuilds and game cycles, on the real offscreen device.
valtoria_bench(bench_map_scene SOURCES ${CMAKE_CURRENT_LIST_DIR}/map_scene.cpp LINKS game_map valtoria_app engine_terrain)
