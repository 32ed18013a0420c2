# GoogleTest as GTest::gtest and GTest::gtest_main, for the test programs and
# the benchmarks' fixture; included only by builds that have those.
# Win32 builds compile it from sources with their own toolchain (a cross build
# finds no usable installed copy): Debian's /usr/src/googletest, or another
# source tree named by KESTRUNE_GTEST_SOURCE. Native builds use the installed
# package.
include_guard(GLOBAL)

if(NOT WIN32)
  find_package(GTest)
  if(NOT GTest_FOUND)
    message(FATAL_ERROR "GoogleTest not found: install it (Debian: libgtest-dev), "
      "or configure with -DKESTRUNE_TESTS=OFF to build without the tests.")
  endif()
  return()
endif()

set(KESTRUNE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the Win32 build")
if(NOT EXISTS ${KESTRUNE_GTEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest: no sources at KESTRUNE_GTEST_SOURCE=${KESTRUNE_GTEST_SOURCE}. "
    "Install Debian's googletest package, point KESTRUNE_GTEST_SOURCE at a googletest source tree, "
    "or configure with -DKESTRUNE_TESTS=OFF to build the program alone.")
endif()
message(STATUS "GoogleTest: built from ${KESTRUNE_GTEST_SOURCE}")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# MSVC: the same static C runtime as the code under test.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
# Its CMake files name the targets GTest::gtest and GTest::gtest_main.
add_subdirectory(${KESTRUNE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
if(NOT TARGET GTest::gtest_main)
  message(FATAL_ERROR "GoogleTest: ${KESTRUNE_GTEST_SOURCE} defines no GTest::gtest_main")
endif()
