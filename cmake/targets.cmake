# Where the programs and their message file land.
set(QRX_BIN_DIR "${PROJECT_BINARY_DIR}/bin")

# qrx_library(<name> [STANDS_ON <library>...] SOURCES <file>...)
#
# The static library qrx_<name>. What it stands on must be defined already, so no library can link
# to one above it.
function(qrx_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "STANDS_ON;SOURCES")
  add_library(qrx_${name} STATIC ${arg_SOURCES})
  set_target_properties(qrx_${name} PROPERTIES LINKER_LANGUAGE CXX)
  target_include_directories(qrx_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  foreach(lower IN LISTS arg_STANDS_ON)
    if(NOT TARGET qrx_${lower})
      message(FATAL_ERROR "${name} cannot stand on ${lower}, which is not beneath it")
    endif()
    target_link_libraries(qrx_${name} PUBLIC qrx_${lower})
  endforeach()
endfunction()

# qrx_program(<name> STANDS_ON <library>... SOURCES <file>...)
#
# An installed program. The target `programs` builds them all.
add_custom_target(programs)
function(qrx_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "STANDS_ON;SOURCES")
  list(TRANSFORM arg_STANDS_ON PREPEND qrx_)
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_STANDS_ON})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${QRX_BIN_DIR}")
  add_dependencies(${name} message_file)
  add_dependencies(programs ${name})
  install(TARGETS ${name})
endfunction()

# qrx_test(<name> STANDS_ON <library>... [RUNS <program>...] SOURCES <file>...)
#
# The test program <name>_test. RUNS names the built programs that its tests start.
function(qrx_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "STANDS_ON;RUNS;SOURCES")
  list(TRANSFORM arg_STANDS_ON PREPEND qrx_)
  add_executable(${name}_test ${arg_SOURCES})
  target_link_libraries(${name}_test PRIVATE ${arg_STANDS_ON} qrx_testing GTest::gmock_main)
  if(arg_RUNS)
    add_dependencies(${name}_test ${arg_RUNS})
  endif()
  gtest_discover_tests(${name}_test TEST_PREFIX ${name}. NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60)
endfunction()

# qrx_benchmark(<name> STANDS_ON <library>... SOURCES <file>...)
#
# The benchmark program bench/<name>_bench.
function(qrx_benchmark name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "STANDS_ON;SOURCES")
  list(TRANSFORM arg_STANDS_ON PREPEND qrx_)
  add_executable(${name}_bench ${arg_SOURCES})
  target_link_libraries(${name}_bench PRIVATE ${arg_STANDS_ON} qrx_testing benchmark::benchmark_main)
endfunction()
