# One library per folder of the layout. Sources are picked up from the folder
# (and its sub-folders), so adding a file needs no change here. FOLDER names
# the folder when it is not the library's name; EXCLUDE leaves out sub-folders
# that are libraries of their own. DEPS are the libraries this one uses.
function(tarrow_folder name)
  cmake_parse_arguments(ARG "" "FOLDER" "DEPS;EXCLUDE" ${ARGN})
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER ${name})
  endif()
  set(target tarrow_${name})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${ARG_FOLDER}/*.cpp ${CMAKE_SOURCE_DIR}/${ARG_FOLDER}/*.c)
  foreach(sub ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${ARG_FOLDER}/${sub}/")
  endforeach()
  # A sub-folder with a CMakeLists.txt of its own builds a target of its own
  # (a shared library the program binds at run time): its sources stay out.
  file(GLOB_RECURSE own_builds CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${ARG_FOLDER}/*/CMakeLists.txt)
  foreach(own ${own_builds})
    get_filename_component(own_dir ${own} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${own_dir}/")
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# A header-only interface (an ABI header) that libraries link to say they use it.
function(tarrow_interface name)
  add_library(tarrow_${name} INTERFACE)
  target_include_directories(tarrow_${name} INTERFACE ${CMAKE_SOURCE_DIR})
endfunction()

# tests/<folder>/*.cpp become one test program per folder; every test case is
# registered with CTest so that ctest -j spreads them over all cores.
function(tarrow_tests name lib)
  cmake_parse_arguments(ARG "" "" "PROPERTIES;DEFINITIONS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target test_${name})
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
  add_executable(${target} ${sources} ${support})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  # GoogleTest's assertion macros are if/else statements: a bare "if (x) EXPECT_..." is fine.
  target_compile_options(${target} PRIVATE -Wno-dangling-else)
  target_link_libraries(${target} PRIVATE ${lib} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    TARROW_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/${name}/data"
    TARROW_BINARY_DIR="${CMAKE_BINARY_DIR}" ${ARG_DEFINITIONS})
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "TARROW_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp" TIMEOUT 120 ${ARG_PROPERTIES})
endfunction()

# bench/*.cpp: one Google Benchmark program each. CTest runs each once, briefly,
# so that the benchmarks keep building and running; real measurements are made
# by running the programs by hand.
function(tarrow_benchmarks)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
  foreach(src ${sources})
    get_filename_component(stem ${src} NAME_WE)
    set(target bench_${stem})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARGN} benchmark::benchmark benchmark::benchmark_main)
    if(TARROW_BUILD_TESTS)
      add_test(NAME ${target} COMMAND ${target} --benchmark_min_time=0.01)
      set_tests_properties(${target} PROPERTIES LABELS bench TIMEOUT 300
        ENVIRONMENT "TARROW_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
    endif()
  endforeach()
endfunction()
