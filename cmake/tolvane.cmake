# tolvane_add_test(NAME name SOURCES ... LIBS ...)
# One GoogleTest executable, run under Wine by ctest as a single test. Its main makes any
# message box no test expects a failure of the running test (tests/support/test_main.cpp).
function(tolvane_add_test)
  cmake_parse_arguments(T "GUI" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} tolvane_test_main)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_brief=1)
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 600)
  if(T_GUI)
    # GUI tests share the one Wine desktop; run them one at a time.
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK wine_desktop)
  endif()
endfunction()
