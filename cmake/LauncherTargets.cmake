# Helpers that register the project's libraries, tests, fuzz targets and benchmarks the same way.

find_package(GTest REQUIRED)
include(GoogleTest)
include(Subfolders)

# The layers are held by the include path, not by review: code says #include "core/Tinystr.h",
# but no target has the repository root on its path. Each target gets a folder of its own in the
# build tree, include/NAME, that holds a symbolic link to its source folder under the same
# relative path (include/pack/pack -> pack/), and only that folder as its include directory;
# PUBLIC, so the libraries that link it see it too. A library therefore sees exactly itself and
# what it depends on, and an include from a layer above fails to compile. A nested folder's
# parents are real folders holding only the link (include/codec/pack/codec), so the codec's users
# do not see the pack archive beside it.

# launcher_include_folders(TARGET PUBLIC|PRIVATE FOLDER ...): TARGET sees each FOLDER (relative to
# the repository) under its own name.
function(launcher_include_folders target visibility)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  foreach(folder IN LISTS ARGN)
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${visibility} ${root})
endfunction()

# launcher_library(NAME SOURCES ... [DEPS ...] [PRIVATE_DEPS ...]): a static library of the
# current folder, which it exposes to itself and its users.
function(launcher_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  launcher_include_folders(${name} PUBLIC ${folder})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# launcher_test(NAME SOURCES ... [DEPS ...]): one GoogleTest executable, each test case a CTest test.
function(launcher_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} test_tree GTest::gtest GTest::gmock
                        GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    LAUNCHER_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "LAUNCHER_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()

# launcher_fuzzer(NAME SOURCES ... [DEPS ...] [SECONDS n]): a libFuzzer target, run as a test for a
# few seconds over its committed corpus in tests/fuzz/corpus/NAME. New inputs go to the build tree.
function(launcher_fuzzer name)
  cmake_parse_arguments(ARG "" "SECONDS" "SOURCES;DEPS" ${ARGN})
  if(NOT LAUNCHER_FUZZ)
    return()
  endif()
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 10)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} test_tree)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(corpus ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
  set(work ${PROJECT_BINARY_DIR}/fuzz-work/${name})
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${name}
    COMMAND ${name} -max_total_time=${ARG_SECONDS} -timeout=10 -rss_limit_mb=2048
            -print_final_stats=1 ${work} ${corpus})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()

# launcher_benchmark(NAME SOURCES ... [DEPS ...])
function(launcher_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} bench_tree benchmark::benchmark)
endfunction()
