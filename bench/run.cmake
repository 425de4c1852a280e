# The floor of a run's look at many files: the file calls alone; run by bench/run-bench.sh.
add_executable(plain_files_loop ${CMAKE_CURRENT_LIST_DIR}/plain_files_loop.cpp)
target_link_libraries(plain_files_loop PRIVATE tolvane_common)
target_link_options(plain_files_loop PRIVATE -municode)
