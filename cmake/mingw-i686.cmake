# Cross toolchain for the SiskinAsio driver, i686: Debian's mingw-w64 with POSIX threads.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(mingw_triple i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
