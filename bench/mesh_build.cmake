# CPU mesh building: sphere, format conversion, normals, unindexing.
valtoria_bench(bench_mesh_build SOURCES ${CMAKE_CURRENT_LIST_DIR}/mesh_build.cpp LINKS engine_object3d)
