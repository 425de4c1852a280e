# tolvane_add_test(NAME name SOURCES ... LIBS ... [ARGS ...])
# One GoogleTest executable, run under Wine by ctest as a single test (with ARGS, if given).
# Its main makes any message box no test expects a failure of the running test
# (tests/support/test_main.cpp). Its output is GoogleTest's whole: ctest shows it only for
# a test that failed or ran out of time, and then it names the case that was running.
function(tolvane_add_test)
  cmake_parse_arguments(T "GUI;WIDTH" "NAME" "SOURCES;LIBS;ARGS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} tolvane_test_main)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} ${T_ARGS})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 600)
  if(T_GUI)
    # GUI tests share the one Wine desktop; run them one at a time.
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK wine_desktop)
  endif()
  if(T_WIDTH)
    tolvane_width(${T_NAME} NEEDS ${T_NAME})
  endif()
endfunction()

# width_tests: the programs the tests labelled width run, and nothing else. Where the host
# does not run 32-bit code, scripts/test.sh builds only this of the 32-bit build.
add_custom_target(width_tests)

# tolvane_width(TEST NEEDS TARGET...): labels TEST width; width_tests builds what it runs.
function(tolvane_width test)
  cmake_parse_arguments(W "" "" "NEEDS" ${ARGN})
  set_property(TEST ${test} APPEND PROPERTY LABELS width)
  add_dependencies(width_tests ${W_NEEDS})
endfunction()

# Labels a test may carry (ctest -L LABEL runs those that have it, -LE those that do not;
# tolvane_add_test's WIDTH or tolvane_width gives the first):
#   width    proves what differs between the shipped 32-bit build and the 64-bit build of the
#            same sources: the shipped programs end to end, every method and cipher through
#            the archiver, code that depends on pointer size or structure layout, the
#            delay-loaded imports and the import checks. Where the host does not run 32-bit
#            code, scripts/test.sh runs the 64-bit build's whole suite on the host and only
#            these of the 32-bit build's in the test guest (tests/vm), within ten minutes;
#            tests/vm/suite-in-vm.sh runs the whole suite there.
#   no-wine  runs no Windows program (fixtures made by the host's tools, checks of the built
#            files): the test guest leaves these to the host.
# Every test has a TIMEOUT: nothing a test waits for may hold a run for ever.

