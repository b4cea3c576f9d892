find_package(EXPAT REQUIRED)
valtoria_bench(bench_xml_reader SOURCES ${CMAKE_CURRENT_LIST_DIR}/xml_reader.cpp LINKS game_data EXPAT::EXPAT)
target_compile_definitions(bench_xml_reader PRIVATE VALTORIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
