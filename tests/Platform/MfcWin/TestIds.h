// Resource and command ids of the window-class tests.
#pragma once
// Gives the window-class tests distinct numbers for resources, controls and commands. Single
// commands run from 32001 to 32009, apart from the range bounded by 32100 and 32109, so no single
// command falls into the range.
#define IDR_MAIN 100
#define IDR_EXMENU 101
#define ID_CMD_VIEW 32001
#define ID_CMD_DOC 32002
#define ID_CMD_FRAME 32003
#define ID_CMD_APP 32004
#define ID_CMD_BOTH 32005
#define ID_CMD_PASS 32006
#define ID_CMD_NOBODY 32007
#define ID_CMD_DISABLED 32008
#define ID_CMD_CHECKED 32009
#define ID_RANGE_FIRST 32100
#define ID_RANGE_LAST 32109
#define IDD_FORM 200
#define IDC_NAME 201
#define IDC_COUNT 202
#define IDC_SHARE 203
#define IDC_KIND_A 204
#define IDC_KIND_B 205
#define IDC_LABEL 206
#define IDD_PAGE_WELCOME 210
#define IDD_PAGE_NAME 211
#define IDD_PAGE_OPTIONAL 212
#define IDD_PAGE_DONE 213
#define IDC_PAGE_EDIT 220
