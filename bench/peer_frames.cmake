# Lit cubes, animated MD2 models, clones and a heightmap terrain, each drawn or made by the engine
# and, when Irrlicht is installed, by Irrlicht's GL driver on the X display.
valtoria_bench(bench_peer_frames SOURCES ${CMAKE_CURRENT_LIST_DIR}/peer_frames.cpp
  LINKS engine_terrain engine_commands_terrain engine_object3d engine_converters engine_world engine_camera engine_image platform)
valtoria_bench_peer(bench_peer_frames PEER irrlicht SOURCES ${CMAKE_CURRENT_LIST_DIR}/peer_frames_irrlicht.cpp)
