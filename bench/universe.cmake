# The static universe: building a 200-room level, the per-pass step with 1,000
# tracked objects, rays and ellipsoid slides beside a brute-force loop over the
# same triangles (Bullet is not installed here).
valtoria_bench(bench_universe SOURCES ${CMAKE_CURRENT_LIST_DIR}/universe.cpp LINKS engine_world engine_object3d)
