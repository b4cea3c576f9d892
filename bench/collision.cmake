# Tree build, rays and sphere sweeps on a 100,000-triangle mesh, and the
# library's commands on a scene of boxes and a tree; Bullet runs beside them
# on the same shapes when it is installed.
valtoria_bench(bench_collision SOURCES ${CMAKE_CURRENT_LIST_DIR}/collision.cpp LINKS engine_collision engine_commands_collision)
valtoria_bench_peer(bench_collision PEER bullet)
