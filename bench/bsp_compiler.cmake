# The BSP compiler: hidden-surface removal and the build of two meshes, portal
# generation on a level of rooms, and the export of a large tree.
valtoria_bench(bench_bsp_compiler SOURCES ${CMAKE_CURRENT_LIST_DIR}/bsp_compiler.cpp LINKS engine_world engine_object3d)
