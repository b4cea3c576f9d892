# Picking among many objects (beside Irrlicht's scene collision manager when it is
# installed), vertex-data writes, and memory-block conversions of sounds and meshes.
valtoria_bench(bench_object_queries SOURCES ${CMAKE_CURRENT_LIST_DIR}/object_queries.cpp
  LINKS engine_object3d engine_world engine_camera engine_memblock engine_commands_object3d engine_commands_memblock
        engine_sound engine_commands_sound platform_audio)
valtoria_bench_peer(bench_object_queries PEER irrlicht SOURCES ${CMAKE_CURRENT_LIST_DIR}/object_queries_irrlicht.cpp)
