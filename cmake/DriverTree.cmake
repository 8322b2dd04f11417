# The Windows tree: the SiskinAsio driver and its tests, run under wine.

# The DLL must load beside any host with no mingw runtime DLL next to it, and
# the test programs run under wine the same way.
add_link_options(-static -static-libgcc -static-libstdc++)
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE)

# The DLL and every test program side by side, so tests find the DLL beside them.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

include(${CMAKE_CURRENT_LIST_DIR}/WineTests.cmake)

add_subdirectory(KsAsioDriver)
add_subdirectory(tests/driver)
add_subdirectory(bench/driver)
