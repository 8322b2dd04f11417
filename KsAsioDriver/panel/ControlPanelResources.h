#pragma once

// Ids of the control panel's dialog, its banner and its controls, shared by
// the resource script and the code that drives the dialog.

#define IDD_CONTROL_PANEL 101
#define IDB_BANNER 112

#define IDC_LATENCY_SLIDER 1001
#define IDC_BANNER 1002
#define IDC_LATENCY_TEXT 1003
#define IDC_SAMPLE_RATE_TEXT 1005
#define IDC_BUILD_TEXT 1023
