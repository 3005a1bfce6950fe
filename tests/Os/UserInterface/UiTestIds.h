// Identifiers of the toolkit tests' resources.
#pragma once
#define IDR_TEST_TOOLBAR 300
#define IDR_TEST_TOOLBAR_BIG 301
#define ID_TEST_OPEN 32901
#define ID_TEST_SAVE 32902
#define ID_TEST_PLAIN 32903
#define IDS_TEST_NOTE 32904
#define ID_TEST_SPLASH 32905
