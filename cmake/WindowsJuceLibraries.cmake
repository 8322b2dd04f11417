# JUCE for 64-bit mingw-w64: HTTP through WinINet, and the zlib, libpng and
# libjpeg that Debian's JUCE leaves out, linked statically. Debian packages
# zlib for mingw; libpng and libjpeg are built by the install step
# (scripts/install-mingw-image-libs.sh), which prints where they are.
set(FERNWISE_MINGW_IMAGE_LIBS "" CACHE PATH "Folder of the static mingw libpng and libjpeg")
if(NOT FERNWISE_MINGW_IMAGE_LIBS)
    execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/install-mingw-image-libs.sh
        OUTPUT_VARIABLE image_libs OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE image_libs_result)
    if(NOT image_libs_result EQUAL 0)
        message(FATAL_ERROR "the mingw libpng and libjpeg are not built: run scripts/install-deps.sh as root")
    endif()
    set(FERNWISE_MINGW_IMAGE_LIBS "${image_libs}" CACHE PATH "Folder of the static mingw libpng and libjpeg" FORCE)
endif()

target_compile_definitions(fernwise_juce PUBLIC
    JUCE_USE_CURL=0
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0)
# Our jpeglib.h comes first: it gives libjpeg the boolean type that its
# Windows configuration leaves to windows.h.
target_include_directories(fernwise_juce PRIVATE
    ${PROJECT_SOURCE_DIR}/Windows/jpeg
    ${FERNWISE_MINGW_IMAGE_LIBS}/include)
# juce_gui_basics is too big for one COFF object's section count.
target_compile_options(fernwise_juce PRIVATE -Wa,-mbig-obj)
target_link_libraries(fernwise_juce PUBLIC
    ${FERNWISE_MINGW_IMAGE_LIBS}/lib/libpng.a
    ${FERNWISE_MINGW_IMAGE_LIBS}/lib/libjpeg.a
    /usr/${mingw_triple}/lib/libz.a
    uuid wsock32 wininet version ole32 ws2_32 oleaut32 imm32 comdlg32 shlwapi rpcrt4 winmm dxgi)
