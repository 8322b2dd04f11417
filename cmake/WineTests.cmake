# What every Windows tree needs to run its test programs under wine: GoogleTest
# built for Windows, wine's loaders, and the private wine prefixes of the tree.

set(WINE_TESTS_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for Windows")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${WINE_TESTS_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Wine's loaders, not its `wine` wrapper script: the wrapper prefers the 32-bit
# loader whenever one is installed, even where the kernel cannot execute it.
# The 32-bit loader may be missing; wine-test.sh then skips the 32-bit tests.
find_program(SISKIN_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH REQUIRED)
set(SISKIN_WINE32 /usr/lib/wine/wine CACHE FILEPATH "Wine's 32-bit loader")
find_program(SISKIN_WINESERVER wineserver PATHS /usr/lib/wine REQUIRED)

set(wine_runner ${PROJECT_SOURCE_DIR}/tests/driver/wine-test.sh)
set(wine_environment "SISKIN_WINE64=${SISKIN_WINE64};SISKIN_WINE32=${SISKIN_WINE32};SISKIN_WINESERVER=${SISKIN_WINESERVER}")

# add_wine_prefix(test_name fixture prefix arch probe [display]): tests that
# make the prefix afresh before the tests that require fixture, and end its
# wine server after them; "display" readies it for programs that show windows.
function(add_wine_prefix test_name fixture prefix arch probe)
    add_test(NAME ${test_name}.prepare COMMAND bash ${wine_runner} prepare ${prefix} ${arch} ${probe} ${ARGN})
    add_test(NAME ${test_name}.finish COMMAND bash ${wine_runner} finish ${prefix})
    set_tests_properties(${test_name}.prepare PROPERTIES
        FIXTURES_SETUP ${fixture} ENVIRONMENT "${wine_environment}" TIMEOUT 300)
    set_tests_properties(${test_name}.finish PROPERTIES
        FIXTURES_CLEANUP ${fixture} ENVIRONMENT "${wine_environment}" TIMEOUT 60)
endfunction()
