# Lines against a 10,000-triangle object (beside Bullet's ray test on the same triangles
# when it is installed), one object checked against 2,000, and an automatic collision frame.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(BULLET QUIET IMPORTED_TARGET bullet)
endif()
valtoria_bench(bench_world_objects SOURCES ${CMAKE_CURRENT_LIST_DIR}/world_objects.cpp
  LINKS engine_world engine_object3d engine_commands_object3d)
if(BULLET_FOUND)
  target_link_libraries(bench_world_objects PRIVATE PkgConfig::BULLET)
  target_compile_definitions(bench_world_objects PRIVATE VALTORIA_BENCH_BULLET=1)
endif()
