# The light mapper: lumel lighting of the test room at sizes 8, 16 and 32 (time per
# lumel and light), four shadow-casting lights through a 2,000-triangle universe
# (with the share of the build spent in the segment tests), and a whole build of the
# test room at size 16. No library to compare with: the bars are absolute.
valtoria_bench(bench_lightmap SOURCES ${CMAKE_CURRENT_LIST_DIR}/lightmap.cpp LINKS engine_world engine_object3d)
