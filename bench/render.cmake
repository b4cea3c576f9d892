valtoria_bench(bench_render SOURCES ${CMAKE_CURRENT_LIST_DIR}/render.cpp
  LINKS engine_object3d engine_world engine_camera engine_image platform)
