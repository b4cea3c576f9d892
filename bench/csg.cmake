# Mesh boolean operations on two overlapping spheres and the weld of 300,000
# vertices; CGAL's corefinement runs beside them on the same meshes when its
# headers are installed.
valtoria_bench(bench_csg SOURCES ${CMAKE_CURRENT_LIST_DIR}/csg.cpp LINKS engine_world engine_object3d)
find_package(CGAL QUIET)
if(CGAL_FOUND)
  target_link_libraries(bench_csg PRIVATE CGAL::CGAL)
  target_compile_definitions(bench_csg PRIVATE VALTORIA_BENCH_CGAL=1)
endif()
