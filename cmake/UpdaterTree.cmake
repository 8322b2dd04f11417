# The native tree: the updater, its tests, and (for ctest) the other trees.

option(FERNWISE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
set(FERNWISE_OTHER_TEST_TREES "" CACHE STRING
    "Build trees whose tests the ctest run of this tree takes in too (absolute paths)")

if(FERNWISE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/UpdateServer.cmake)

find_package(JUCE CONFIG REQUIRED)
find_package(GTest REQUIRED)

add_subdirectory(common)
if(NOT FERNWISE_SANITIZE)
    add_subdirectory(Linux)
endif()
add_subdirectory(tests)
if(NOT FERNWISE_SANITIZE)
    add_subdirectory(bench/timing)
    add_subdirectory(bench/catalogue)
    add_subdirectory(bench/updater)
    add_subdirectory(bench/download)
    add_subdirectory(bench/wizard)
endif()

# ctest in this tree also runs the tests of the sanitizer and driver trees,
# so that one run ends with one summary.
set(other_trees_file "${CMAKE_BINARY_DIR}/OtherTestTrees.cmake")
file(WRITE "${other_trees_file}" "")
foreach(tree IN LISTS FERNWISE_OTHER_TEST_TREES)
    file(APPEND "${other_trees_file}" "if(EXISTS \"${tree}/CTestTestfile.cmake\")\n  subdirs(\"${tree}\")\nelse()\n  message(FATAL_ERROR \"test tree ${tree} is not built\")\nendif()\n")
endforeach()
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${other_trees_file}")
