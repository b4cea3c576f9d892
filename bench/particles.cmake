valtoria_bench(bench_particles SOURCES ${CMAKE_CURRENT_LIST_DIR}/particles.cpp
  LINKS engine_particles engine_image platform_image)
valtoria_bench_peer(bench_particles PEER irrlicht SOURCES ${CMAKE_CURRENT_LIST_DIR}/particles_irrlicht.cpp)
