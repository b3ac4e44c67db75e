# GoogleTest for the Windows test programs, compiled from Debian's sources (package googletest)
# with the mingw compiler: the system's libgtest is a Linux library. Static, so nothing more
# has to sit beside the test programs.
set(MACKIE_GTEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest sources for the Windows build")
if(NOT EXISTS ${MACKIE_GTEST_SOURCE}/googletest/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${MACKIE_GTEST_SOURCE} (Debian package googletest)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${MACKIE_GTEST_SOURCE}/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Third-party code: its warnings are its own; -Werror stays for ours.
foreach(target gtest gtest_main)
  target_compile_options(${target} PRIVATE -Wno-error)
endforeach()
# GoogleTest's own CMake files name them GTest::gtest and GTest::gtest_main as well.
