# GoogleTest, found once: the system's package natively, its sources when cross-compiling.
# Without it the tool is built alone and CTest has nothing to run. Then the test support and
# the plan generator, where tests or fuzzing are built.
if(STMTPICK_TESTS)
  if(CMAKE_CROSSCOMPILING)
    set(STMTPICK_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
        "GoogleTest's sources, built for the target when cross-compiling")
    set(STMTPICK_GTEST_FOUND FALSE)
    if(EXISTS ${STMTPICK_GTEST_SOURCE_DIR}/CMakeLists.txt)
      set(STMTPICK_GTEST_FOUND TRUE)
      set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
      set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
      add_subdirectory(${STMTPICK_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
      set(STMTPICK_GTEST gtest_main)
    endif()
  else()
    find_package(GTest QUIET)
    set(STMTPICK_GTEST_FOUND ${GTest_FOUND})
    set(STMTPICK_GTEST GTest::gtest_main)
  endif()
  if(NOT STMTPICK_GTEST_FOUND)
    message(NOTICE "GoogleTest was not found: building stmtpick alone, with the tests off "
                   "(on Debian, apt install libgtest-dev googletest turns them on).")
    set(STMTPICK_TESTS OFF)
  endif()
endif()

# The test support and the plan generator, only where tests or fuzzing are built.
if(STMTPICK_TESTS OR STMTPICK_FUZZ)
  if(WIN32)
    set(STMTPICK_TESTING_SYSTEM testing/process_win32.cpp testing/system_win32.cpp)
  else()
    set(STMTPICK_TESTING_SYSTEM testing/process_posix.cpp testing/system_posix.cpp)
  endif()
  add_library(stmtpick_testing STATIC
    testing/facts.cpp testing/fifo_peer.cpp testing/files.cpp testing/fuzz/fuzz_case.cpp
    testing/plan_builder.cpp testing/plan_model.cpp testing/process.cpp
    ${STMTPICK_TESTING_SYSTEM})
  target_include_directories(stmtpick_testing PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_features(stmtpick_testing PUBLIC cxx_std_17)
  # The reference model asks the tool's client check what a client makes of a text.
  target_link_libraries(stmtpick_testing PUBLIC stmtpick_core)

  add_executable(plangen testing/plangen.cpp)
  target_link_libraries(plangen PRIVATE stmtpick_testing)
endif()

