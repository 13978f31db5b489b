# vxdb_add_test(NAME SOURCES... [LIBS libs...] [PROPERTIES name value...])
# One GoogleTest executable, linked with libvxdb (and the given libraries), its tests
# discovered by ctest with the given test properties besides the offscreen platform.
include(GoogleTest)
find_package(GTest REQUIRED)

function(vxdb_add_test name)
  cmake_parse_arguments(ARG "" "" "LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE libvxdb ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${ARG_PROPERTIES})
endfunction()

# vxdb_add_satellite(TARGET LANGUAGE QRC DEPENDS files...)
# A program's satellite resource module for a language: the resources QRC names, compiled
# with rcc --binary into TARGET.LANGUAGE beside the program (the name under which the
# program looks for it), and rebuilt when the QRC or one of the files changes.
function(vxdb_add_satellite target language qrc)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}.${language})
  add_custom_command(
    OUTPUT ${output}
    COMMAND Qt6::rcc --binary -o ${output} ${qrc}
    DEPENDS ${qrc} ${ARG_DEPENDS}
    COMMENT "Building the satellite ${target}.${language}"
  )
  add_custom_target(${target}_${language} DEPENDS ${output})
  add_dependencies(${target} ${target}_${language})
endfunction()
