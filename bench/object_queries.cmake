# Picking among many objects (beside Irrlicht's scene collision manager when it is
# installed), vertex-data writes, and memory-block conversions of sounds and meshes.
valtoria_bench(bench_object_queries SOURCES ${CMAKE_CURRENT_LIST_DIR}/object_queries.cpp
  LINKS engine_object3d engine_world engine_camera engine_memblock engine_commands_object3d engine_commands_memblock
        engine_sound engine_commands_sound platform_audio)
find_path(IRRLICHT_INCLUDE irrlicht/irrlicht.h)
find_library(IRRLICHT_LIBRARY Irrlicht)
if(IRRLICHT_INCLUDE AND IRRLICHT_LIBRARY)
  target_sources(bench_object_queries PRIVATE ${CMAKE_CURRENT_LIST_DIR}/object_queries_irrlicht.cpp)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/object_queries_irrlicht.cpp PROPERTIES COMPILE_OPTIONS "-std=c++17;-w")
  target_link_libraries(bench_object_queries PRIVATE ${IRRLICHT_LIBRARY})
  target_compile_definitions(bench_object_queries PRIVATE VALTORIA_BENCH_IRRLICHT=1)
endif()
