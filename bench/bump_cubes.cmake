valtoria_bench(bench_bump_cubes SOURCES ${CMAKE_CURRENT_LIST_DIR}/bump_cubes.cpp
  LINKS engine_object3d engine_world engine_camera engine_image platform)
