# Cross toolchain for the SiskinAsio driver, x86_64: Debian's mingw-w64 with POSIX threads.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw_triple x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
