#pragma once

// The program's name and version, written once. The Windows resource script
// includes this file as well as the C++ code, so it holds macros only.

#define FERNWISE_STRINGIZE_(x) #x
#define FERNWISE_STRINGIZE(x) FERNWISE_STRINGIZE_(x)

#define FERNWISE_NAME "Fernwise"

#define FERNWISE_VERSION_MAJOR 1
#define FERNWISE_VERSION_MINOR 0
#define FERNWISE_VERSION_PATCH 1

// What the application object reports: major and minor only.
#define FERNWISE_APPLICATION_VERSION \
    FERNWISE_STRINGIZE(FERNWISE_VERSION_MAJOR) "." FERNWISE_STRINGIZE(FERNWISE_VERSION_MINOR)
// The product version of the Windows program; its file version adds a fourth number, 0.
#define FERNWISE_PRODUCT_VERSION FERNWISE_APPLICATION_VERSION "." FERNWISE_STRINGIZE(FERNWISE_VERSION_PATCH)
#define FERNWISE_FILE_VERSION FERNWISE_PRODUCT_VERSION ".0"
