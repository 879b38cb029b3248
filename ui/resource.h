#pragma once
// Resource and control identifiers of the main window. Plain macros, so that a Windows resource
// script can include this file as well as C++ code.

#define IDD_SENTOR_DIALOG 102
#define IDR_MAINFRAME 128

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
#define IDC_STATUS 1001
#define IDC_INSTALL_PATH 1002
#define IDC_TIMEOUT 1003
#define IDC_PROJECT_PATH 1004
#define IDC_PAUSE 1005
#define IDC_MEMORY_CHECK 1006
#define IDC_TIMEOUT_SPIN 1008
#define IDC_MODE 1010
#define IDC_RUN_HISTORY 1011
#define IDC_MEMORY_STATUS 1012
#define IDC_THRESHOLD 1013
#define IDC_THRESHOLD_SPIN 1014
#define IDC_SAVE 1015
#define IDC_PROCESS_MEMORY 1016

// The status refresh's timer on the dialog window.
#define TIMER_STATUS 100
