// Ids of the skin tests' packs: their records' bitmaps and texts.
#pragma once

#define IDB_TEST_30X20 31001    // blue, 30 x 20
#define IDB_TEST_20X10 31002    // green, 20 x 10
#define IDB_TEST_QUADS 31003    // 8 x 8: red, green, blue and white quarters
#define IDB_TEST_GREY 31004     // 8 x 8 of the 3D shadow grey 0x808080
#define IDB_TEST_61X20 31005    // a closed book 61 x 20, red
#define IDB_TEST_MASK0 31006    // its mask, 0 all over: the book shows whole
#define IDB_TEST_MISSING 39999  // named by records, in no pack

#define IDB_TEST_STICKER_BASE 31201  // + colour 0 to 4: 8 x 8 pictures

#define IDS_TEST_FIRST 31100
#define IDS_TEST_THIRD 31101
#define IDS_TEST_CAPTION 31102
#define IDS_TEST_TOOLTIP 31103
