# The host-asan preset's flags, set before GoogleTest and the compression libraries are
# added so that they are built under the same sanitizers (see cmake/host.cmake).

# Optimised as the shipped build is, but assertions stay on.
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g")

# Any finding stops the program: an undefined behaviour that only printed a line would
# pass a test and be lost to the fuzzer. Every object carries the fuzzers' coverage
# instrumentation (the sanitizer runtime gives it a no-op home in the unit tests), so one
# build serves both.
set(TOLVANE_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_compile_options(${TOLVANE_SANITIZERS} -fsanitize=fuzzer-no-link)
add_link_options(${TOLVANE_SANITIZERS})

