valtoria_bench(bench_device SOURCES ${CMAKE_CURRENT_LIST_DIR}/device.cpp LINKS platform)
