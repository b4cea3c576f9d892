valtoria_fuzz(fuzz_registry_store SOURCES ${CMAKE_CURRENT_LIST_DIR}/registry_store.cpp LINKS platform)
