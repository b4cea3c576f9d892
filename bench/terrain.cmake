# Heightmap terrains: build time, ground-height queries, frame time on the real
# device; Irrlicht's terrain scene node beside them when it is installed.
valtoria_bench(bench_terrain SOURCES ${CMAKE_CURRENT_LIST_DIR}/terrain.cpp
  LINKS engine_terrain engine_commands_terrain engine_object3d engine_world engine_camera engine_image platform)
valtoria_bench_peer(bench_terrain PEER irrlicht SOURCES ${CMAKE_CURRENT_LIST_DIR}/terrain_irrlicht.cpp)
