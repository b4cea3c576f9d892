valtoria_bench(bench_objects SOURCES ${CMAKE_CURRENT_LIST_DIR}/objects.cpp
  LINKS engine_object3d engine_world engine_commands_object3d)
