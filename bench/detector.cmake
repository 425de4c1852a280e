# Times IsUuencodedFile on big files and reports the peak working set; run by
# bench/detector-bench.sh.
add_executable(detector_bench ${CMAKE_CURRENT_LIST_DIR}/detector_bench.cpp)
target_link_libraries(detector_bench PRIVATE tolvane_uudetect psapi)
target_link_options(detector_bench PRIVATE -municode)

# What each of many small files costs the detector; run by bench/small-files-bench.sh.
add_executable(small_files_bench ${CMAKE_CURRENT_LIST_DIR}/small_files_bench.cpp)
target_link_libraries(small_files_bench PRIVATE tolvane_uudetect)
target_link_options(small_files_bench PRIVATE -municode)

# The ceilings for a scan of large files: their reading alone, and with one compare a byte;
# run by bench/detector-bench.sh.
add_executable(read_loop ${CMAKE_CURRENT_LIST_DIR}/read_loop.cpp)
target_link_libraries(read_loop PRIVATE tolvane_uudetect tolvane_common)
target_link_options(read_loop PRIVATE -municode)
