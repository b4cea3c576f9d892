# Ellipsoid slides against 1,024 triangles and static line walks; Bullet's sphere sweep
# over the same triangles runs beside the slide when it is installed.
valtoria_bench(bench_world_slide SOURCES ${CMAKE_CURRENT_LIST_DIR}/world_slide.cpp LINKS engine_world engine_object3d)
valtoria_bench_peer(bench_world_slide PEER bullet)
