valtoria_bench(bench_animation SOURCES ${CMAKE_CURRENT_LIST_DIR}/animation.cpp
  LINKS engine_object3d engine_world engine_commands_object3d)
