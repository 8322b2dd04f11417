# Checks the built Fernwise.exe as Windows will load it: a 64-bit image for
# the GUI subsystem that imports system DLLs only, so that it runs with no
# mingw runtime beside it.
#   cmake -DOBJDUMP=... -DPROGRAM=... -P CheckProgramImage.cmake
cmake_policy(VERSION 3.22)

execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE headers RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "objdump cannot read ${PROGRAM}")
endif()

if(NOT headers MATCHES "file format pei-x86-64")
    message(FATAL_ERROR "${PROGRAM} is not a PE32+ image for x86-64")
endif()
if(NOT headers MATCHES "Subsystem[ \t]+00000002")
    message(FATAL_ERROR "${PROGRAM} is not built for the Windows GUI subsystem")
endif()

set(system_dlls advapi32 comctl32 comdlg32 dxgi gdi32 imm32 kernel32 msvcrt ole32 oleaut32
    rpcrt4 shell32 shlwapi user32 version wininet winmm ws2_32 wsock32)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
if(NOT imports)
    message(FATAL_ERROR "no imports found in ${PROGRAM}")
endif()
foreach(import IN LISTS imports)
    string(REGEX REPLACE "DLL Name: ([^.]+)\\.dll" "\\1" dll "${import}")
    string(TOLOWER "${dll}" dll)
    if(NOT dll IN_LIST system_dlls)
        message(FATAL_ERROR "${PROGRAM} imports ${import}, which is not a system DLL")
    endif()
endforeach()
message(STATUS "${PROGRAM}: PE32+, GUI subsystem, imports only system DLLs")
