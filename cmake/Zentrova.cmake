# Helpers shared by every folder's build: one static library per source folder, one
# test program per test folder. Sources are found by glob so that a new class pair
# only needs its files.
set(ZV_WARNINGS -Wall -Wextra -Wno-unused-parameter)

function(zv_add_library name folder)
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h
       ${CMAKE_SOURCE_DIR}/${folder}/*.qrc)
  if(NOT _src)
    set(_stub ${CMAKE_BINARY_DIR}/empty_${name}.cpp)
    file(WRITE ${_stub} "// no sources yet\n")
    set(_src ${_stub})
  endif()
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/${folder})
  target_compile_options(${name} PRIVATE ${ZV_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# zv_add_test(<name> <folder> <libs...>): every *.cpp in tests/<folder> becomes part of
# one GoogleTest program, registered test by test with CTest.
function(zv_add_test name folder)
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp
       ${CMAKE_SOURCE_DIR}/tests/${folder}/*.h)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  target_compile_options(${name} PRIVATE ${ZV_WARNINGS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/${folder})
  target_link_libraries(${name} PRIVATE zv_testsupport ${ARGN} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE ZV_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/${folder}/data"
                             ZV_BUILD_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 300
    PROPERTIES ENVIRONMENT "ZV_NETWORK=loopback;QT_QPA_PLATFORM=offscreen" TIMEOUT 1200)
endfunction()
