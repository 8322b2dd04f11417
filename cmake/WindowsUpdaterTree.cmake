# The updater's Windows tree: Fernwise.exe for 64-bit Windows from the same
# sources as the Linux program, and the updater's tests that need no display,
# built for Windows and run under wine.

# The program and the test programs run with no mingw runtime DLL beside them.
add_link_options(-static -static-libgcc -static-libstdc++)
add_compile_definitions(UNICODE _UNICODE)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

include(${CMAKE_CURRENT_LIST_DIR}/UpdateServer.cmake)

# Debian's JUCE is one copy of source modules for every target; its package
# file lies in the build machine's multiarch folder.
find_package(JUCE CONFIG REQUIRED NO_CMAKE_FIND_ROOT_PATH
    PATHS /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake)

add_subdirectory(common)
add_subdirectory(Windows)
include(${CMAKE_CURRENT_LIST_DIR}/WineTests.cmake)
add_subdirectory(tests/windows)
# After the tests: the bench serves its files with their HTTP server.
add_subdirectory(bench/download)
