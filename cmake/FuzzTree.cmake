# The fuzz tree: libFuzzer targets for the parsers that read what the network
# and the MIDI cable deliver, with AddressSanitizer and UndefinedBehaviorSanitizer,
# over the part of the updater they reach. Configure with CC=clang CXX=clang++.

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "FERNWISE_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()

# Everything is instrumented for coverage, JUCE included, so that the fuzzer
# also finds its way through JUCE's XML reader; only the targets link libFuzzer.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

find_package(JUCE CONFIG REQUIRED)

add_subdirectory(common)
add_subdirectory(tests/fuzz)
