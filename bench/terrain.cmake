# Heightmap terrains: build time, ground-height queries, frame time on the real device.
valtoria_bench(bench_terrain SOURCES ${CMAKE_CURRENT_LIST_DIR}/terrain.cpp
  LINKS engine_terrain engine_commands_terrain engine_object3d engine_world engine_camera engine_image platform)
