# Warnings, and the sanitizers when asked, for the project's own targets only: each
# library and program links this target, so nothing is set for the whole tree.
add_library(vrtq_options INTERFACE)
target_compile_options(vrtq_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
if(VRTQ_WERROR)
  target_compile_options(vrtq_options INTERFACE -Werror)
endif()
if(VRTQ_SANITIZE)
  target_compile_options(vrtq_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(vrtq_options INTERFACE -fsanitize=address,undefined)
endif()

# A core library of the exporter: sources, include root at src/.
function(vrtq_add_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE vrtq_options)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# A program of the project: the exporter, a tool, a test, a benchmark.
function(vrtq_add_executable name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE vrtq_options)
endfunction()

# A GoogleTest executable registered with CTest, one CTest test per case. Its main is
# tests/support/test_main.cpp unless one of its sources has a main of its own.
#   vrtq_add_gtest(name SOURCES a.cpp b.cpp LIBS lib1 lib2)
function(vrtq_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET vrtq_test_main)
    vrtq_add_library(vrtq_test_main ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
    target_link_libraries(vrtq_test_main PUBLIC vrtq_process GTest::gtest GTest::gmock)
  endif()
  vrtq_add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vrtq_test_main GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE
    VRTQ_TEST_TMPDIR="${CMAKE_BINARY_DIR}/test-tmp"
    VRTQ_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-tmp)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/test-tmp
    PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endfunction()
