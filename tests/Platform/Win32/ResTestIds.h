// Identifiers of the test pack's resources, shared by its script and the tests.
#pragma once

#define IDS_FIFTEEN 15
#define IDS_SIXTEEN 16
#define IDS_SEVENTEEN 17
#define IDS_ACCENTS 18
#define IDS_EMPTY 19
#define IDS_LONG_255 300
#define IDS_LONG_600 301
#define IDS_MODULE_ONLY 40

#define IDH_PAGE 10015
#define IDW_CHIME 100
#define IDI_TEST 200
#define IDB_TEST 201
