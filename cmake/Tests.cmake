# GoogleTest was found in TestSupport.cmake: STMTPICK_GTEST is its main library.
include(GoogleTest)

if(CMAKE_CROSSCOMPILING)
  set(STMTPICK_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  foreach(step start stop)
    add_test(NAME wine_${step} COMMAND ${CMAKE_SOURCE_DIR}/cmake/wine-server ${step})
    set_tests_properties(wine_${step} PROPERTIES ENVIRONMENT "WINEPREFIX=${STMTPICK_WINEPREFIX}")
  endforeach()
  set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP emulator)
  set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP emulator)
endif()

function(stmtpick_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE stmtpick_core stmtpick_testing ${STMTPICK_GTEST})
  if(CMAKE_CROSSCOMPILING)
    # One CTest entry per binary: listing the cases would start the emulator at build time.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED emulator
      ENVIRONMENT "WINEPREFIX=${STMTPICK_WINEPREFIX}")
  else()
    gtest_discover_tests(${name})
  endif()
endfunction()

stmtpick_test(unit_tests
  cli/scan_arguments_test.cpp
  planfile/client_check_test.cpp
  planfile/diagnostics_test.cpp
  planfile/format_test.cpp
  output/output_file_unit_test.cpp
  planfile/reader_test.cpp
  planfile/script_writer_test.cpp
  platform/platform_unit_test.cpp
  platform/wide_text_test.cpp)

stmtpick_test(tool_tests
  cli/main_test.cpp
  planfile/client_script_test.cpp
  planfile/many_files_test.cpp
  planfile/extract_test.cpp
  output/output_file_test.cpp
  planfile/repair_test.cpp
  planfile/script_options_test.cpp
  planfile/stopped_run_test.cpp
  platform/platform_test.cpp
  testing/fuzz/corpus_test.cpp
  examples/sample_test.cpp)
if(NOT WIN32)
  # Owners, modes and other user ids: POSIX only.
  target_sources(tool_tests PRIVATE output/kept_copy_test.cpp output/replaced_file_test.cpp)
endif()
# The process-level tests run the tool; make sure it is built with them.
add_dependencies(tool_tests stmtpick)
target_compile_definitions(tool_tests PRIVATE
  STMTPICK_SAMPLE_DIR="${CMAKE_SOURCE_DIR}/examples"
  STMTPICK_CORPUS_DIR="${CMAKE_SOURCE_DIR}/testing/fuzz/corpus")

# The look at each text and the fast lane as a processor without AVX2 runs them (SSSE3
# alone, or no vector steps at all): the C library is told to leave those units unused, and
# the tool takes what the C library says. Where the tool asks the processor itself (a clang
# build), these run the same steps as the tests above.
if(NOT CMAKE_CROSSCOMPILING AND NOT WIN32 AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  foreach(units IN ITEMS "avx2" "vectors")
    set(hidden "-AVX2")
    if(units STREQUAL "vectors")
      set(hidden "-AVX2,-SSSE3")
    endif()
    add_test(NAME look_without_${units} COMMAND unit_tests --gtest_filter=ClientCheck.*)
    add_test(NAME lane_without_${units}
      COMMAND tool_tests --gtest_filter=Extract.*:ClientScript.*:ManyFiles.*)
    set_tests_properties(look_without_${units} lane_without_${units} PROPERTIES
      ENVIRONMENT "GLIBC_TUNABLES=glibc.cpu.hwcaps=${hidden}")
  endforeach()
endif()

# The real clients as judges (Linux): a PostgreSQL cluster of the build's own, made and
# stopped around the tests that need it, listening on a Unix socket in /tmp only (its server
# runs as the postgres user, who may not reach the build folder).
if(NOT CMAKE_CROSSCOMPILING AND NOT WIN32)
  string(MD5 STMTPICK_BUILD_HASH "${CMAKE_BINARY_DIR}")
  string(SUBSTRING "${STMTPICK_BUILD_HASH}" 0 12 STMTPICK_BUILD_HASH)
  set(STMTPICK_PGHOST /tmp/stmtpick-postgres-${STMTPICK_BUILD_HASH})
  foreach(step start stop)
    add_test(NAME postgres_${step}
      COMMAND ${CMAKE_SOURCE_DIR}/testing/postgres-server ${step} ${STMTPICK_PGHOST})
  endforeach()
  set_tests_properties(postgres_start PROPERTIES FIXTURES_SETUP postgres)
  set_tests_properties(postgres_stop PROPERTIES FIXTURES_CLEANUP postgres)
  add_executable(client_tests planfile/client_recipes_test.cpp)
  target_link_libraries(client_tests PRIVATE stmtpick_core stmtpick_testing ${STMTPICK_GTEST})
  add_dependencies(client_tests stmtpick)
  gtest_discover_tests(client_tests PROPERTIES FIXTURES_REQUIRED postgres
    ENVIRONMENT "STMTPICK_PGHOST=${STMTPICK_PGHOST}")
endif()

# The record loop's cost in instructions, which does not depend on the machine's load: at
# most 250 a record with AVX2 (about 240), 500 with SSSE3 alone (about 420; measured here too,
# with AVX2 hidden). Optimised native builds only.
find_program(STMTPICK_VALGRIND valgrind)
if(STMTPICK_VALGRIND AND NOT CMAKE_CROSSCOMPILING AND NOT STMTPICK_SANITIZE AND
   CMAKE_BUILD_TYPE MATCHES "Rel")
  add_test(NAME instructions_per_record
    COMMAND ${CMAKE_SOURCE_DIR}/bench/instructions $<TARGET_FILE:stmtpick> $<TARGET_FILE:plangen> 250 500)
endif()

# A run asks the processor what it has only through the C library, which asked at start:
# in a virtual machine each such question traps to the hypervisor (about 10 microseconds
# here), and libgcc's own look, pulled in by __builtin_cpu_supports, would add several to
# every run.
find_program(STMTPICK_NM nm)
if(STMTPICK_NM AND NOT WIN32 AND NOT CMAKE_CROSSCOMPILING AND NOT STMTPICK_SANITIZE AND
   NOT STMTPICK_FUZZ)
  add_test(NAME one_look_at_the_processor
    COMMAND sh -c "\"$0\" \"$1\" > stmtpick.symbols && ! grep -q __cpu_indicator_init stmtpick.symbols"
            ${STMTPICK_NM} $<TARGET_FILE:stmtpick>)
endif()

# The documents name the version that project() holds.
add_test(NAME documents_name_the_version
  COMMAND ${CMAKE_COMMAND} -DVERSION=${PROJECT_VERSION} -DSOURCE=${CMAKE_SOURCE_DIR}
          -P ${CMAKE_SOURCE_DIR}/cmake/check-version.cmake)

# The checked-in sample and fuzz seeds are what plangen makes now.
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME generated_files_are_current
    COMMAND ${CMAKE_COMMAND} -DPLANGEN=$<TARGET_FILE:plangen>
            -DSAMPLE=${CMAKE_SOURCE_DIR}/examples/sample.qpf
            -DCORPUS=${CMAKE_SOURCE_DIR}/testing/fuzz/corpus
            -DWORK=${CMAKE_BINARY_DIR}/generated-check -P ${CMAKE_SOURCE_DIR}/cmake/check-generated.cmake)
endif()
