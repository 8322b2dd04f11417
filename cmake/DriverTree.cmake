# The Windows tree: the SiskinAsio driver and its tests, run under wine.
add_subdirectory(KsAsioDriver)
add_subdirectory(tests/driver)
