# vxdb_add_test(NAME SOURCES... [LIBS libs...])
# One GoogleTest executable, linked with libvxdb (and the given libraries), its tests
# discovered by ctest.
include(GoogleTest)
find_package(GTest REQUIRED)

function(vxdb_add_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE libvxdb ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
