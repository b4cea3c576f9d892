valtoria_bench(bench_stencil SOURCES ${CMAKE_CURRENT_LIST_DIR}/stencil.cpp
  LINKS engine_object3d engine_world engine_camera engine_image engine_commands_object3d platform)
