# Heightmap terrains: build time, ground-height queries, frame time on the real
# device; Irrlicht's terrain scene node beside them when it is installed.
find_path(IRRLICHT_INCLUDE_DIR irrlicht.h PATH_SUFFIXES irrlicht)
find_library(IRRLICHT_LIBRARY Irrlicht)
set(terrain_bench_sources ${CMAKE_CURRENT_LIST_DIR}/terrain.cpp)
if(IRRLICHT_INCLUDE_DIR AND IRRLICHT_LIBRARY)
  list(APPEND terrain_bench_sources ${CMAKE_CURRENT_LIST_DIR}/terrain_irrlicht.cpp)
  # Irrlicht 1.8's headers do not compile as C++20.
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/terrain_irrlicht.cpp PROPERTIES
                              COMPILE_OPTIONS "-std=gnu++17;-isystem;${IRRLICHT_INCLUDE_DIR}")
endif()
valtoria_bench(bench_terrain SOURCES ${terrain_bench_sources}
  LINKS engine_terrain engine_commands_terrain engine_object3d engine_world engine_camera engine_image platform)
if(IRRLICHT_INCLUDE_DIR AND IRRLICHT_LIBRARY)
  target_link_libraries(bench_terrain PRIVATE ${IRRLICHT_LIBRARY})
endif()
