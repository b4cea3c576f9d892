# How long tools/media/make_pictures.py takes to draw every picture, and how
# many bytes the pictures take (goal: under 60 s, under 6 MB in all).
valtoria_bench(bench_pictures SOURCES ${CMAKE_CURRENT_LIST_DIR}/pictures.cpp)
target_compile_definitions(bench_pictures PRIVATE VALTORIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_include_directories(bench_pictures PRIVATE ${PROJECT_SOURCE_DIR})
