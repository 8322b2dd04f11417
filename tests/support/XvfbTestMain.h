#pragma once

#include "support/XvfbSession.h"

/** The private X server that the entry in XvfbTestMain.cpp starts for the
    whole test program; null outside its run. */
extern XvfbSession* xvfbTestServer;
