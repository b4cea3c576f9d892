valtoria_bench(bench_gridterrain SOURCES ${CMAKE_CURRENT_LIST_DIR}/gridterrain.cpp
  LINKS engine_gridterrain engine_image platform)
