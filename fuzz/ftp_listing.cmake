valtoria_fuzz(fuzz_ftp_listing SOURCES ${CMAKE_CURRENT_LIST_DIR}/ftp_listing.cpp LINKS engine_ftp)
