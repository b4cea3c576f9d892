valtoria_bench(bench_universe_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/universe_files.cpp
  LINKS engine_world engine_object3d engine_camera engine_image engine_sprite engine_core platform)
