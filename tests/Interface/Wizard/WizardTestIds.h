// The wizard tests' own pages: plain pages with one edit each, and pages that stand in for the publish wizard's.
#pragma once
#define IDD_TEST_PAGE_A 9201
#define IDD_TEST_PAGE_B 9202
#define IDD_TEST_PAGE_C 9203
#define IDD_TEST_PAGE_D 9204
#define IDD_TEST_PAGE_E 9205
#define IDC_TEST_EDIT 9210
