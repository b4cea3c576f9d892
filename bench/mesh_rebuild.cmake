# Mesh rebuilds: the voxel rebuild, the coverage test, reduction, shadow volumes and their extrusion.
valtoria_bench(bench_mesh_rebuild SOURCES ${CMAKE_CURRENT_LIST_DIR}/mesh_rebuild.cpp LINKS engine_object3d)
