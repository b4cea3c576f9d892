# Lines against a 10,000-triangle object (beside Bullet's ray test on the same triangles
# when it is installed), one object checked against 2,000, and an automatic collision frame.
valtoria_bench(bench_world_objects SOURCES ${CMAKE_CURRENT_LIST_DIR}/world_objects.cpp
  LINKS engine_world engine_object3d engine_commands_object3d)
valtoria_bench_peer(bench_world_objects PEER bullet)
