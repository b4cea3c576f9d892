valtoria_bench(bench_mesh_effects SOURCES ${CMAKE_CURRENT_LIST_DIR}/mesh_effects.cpp
  LINKS engine_object3d engine_world engine_effects)
