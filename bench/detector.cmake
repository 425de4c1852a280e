# Times IsUuencodedFile on big files and reports the peak working set; run by
# bench/detector-bench.sh.
add_executable(detector_bench ${CMAKE_CURRENT_LIST_DIR}/detector_bench.cpp)
target_link_libraries(detector_bench PRIVATE tolvane_uudetect psapi)
target_link_options(detector_bench PRIVATE -municode)
