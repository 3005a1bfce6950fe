// The bitmap and text ids of the HiTech look pack's records, shared by its script, its picture generator and the tests.
#pragma once

// Book styles: user styles 0 to 3, system styles -4 to -1 (the system books); style n uses index n + 4.
#define HITECH_USER_STYLES 4
#define HITECH_SYSTEM_STYLES 4
#define IDB_HITECH_CLOSED_BASE 21001       // + index: the closed book
#define IDB_HITECH_CLOSED_MASK_BASE 21021  // + index: its mask, 0 on the book, 255 around it
#define IDB_HITECH_OPENED_BASE 21041       // + index: the opened book
#define IDB_HITECH_OPENED_MASK_BASE 21061  // + index: its mask

// Sizes of the book pictures, in pixels.
#define HITECH_CLOSED_WIDTH 40
#define HITECH_CLOSED_HEIGHT 140
#define HITECH_SYSTEM_CLOSED_WIDTH 48
#define HITECH_OPENED_WIDTH 100
#define HITECH_OPENED_HEIGHT 140
// The corner cut off every book's outline, in pixels.
#define HITECH_BOOK_CORNER 4

// The colour pictures of the highlighter (40038) and sticker (40039) buttons, colours 0 to 4.
#define IDB_HITECH_HIGHLIGHTER_BASE 21101
#define IDB_HITECH_STICKER_BASE 21111
#define HITECH_FILTER_SIZE 32

// The sticky note's close cross and resize grip.
#define IDB_HITECH_POSTIT_CLOSE 21613
#define IDB_HITECH_POSTIT_GRIP 21614

// The background of the window that covers a change of bookcase.
#define IDB_SCROLLING_BACKGROUND 20401

// Font descriptions of the titles, in the neutral pack: along the spine on a closed book, across an opened one.
#define IDS_HITECH_CLOSED_TITLE_FONT 21701
#define IDS_HITECH_OPENED_TITLE_FONT 21702
// The hint over an empty table of contents.
#define IDS_HITECH_STICKER_TOC_FONT 21703

// The library view: the library picture with its three lights, the case name plates, the case selector's
// background and its case buttons.
#define IDB_HITECH_LIBRARY 20502
#define HITECH_LIBRARY_WIDTH 1000
#define HITECH_LIBRARY_HEIGHT 750
#define HITECH_LIGHTS_TOP 40
#define HITECH_LIGHT_LEFT_0 180
#define HITECH_LIGHT_LEFT_1 480
#define HITECH_LIGHT_LEFT_2 780
#define HITECH_LIGHT_SIZE 40
#define IDB_HITECH_PLATE_BASE 20411  // + case index 0 to 2
#define HITECH_PLATE_LEFT 50
#define HITECH_PLATE_TOP 20
#define HITECH_PLATE_WIDTH 500
#define HITECH_PLATE_HEIGHT 80
#define IDB_HITECH_SELECTOR 20501
#define HITECH_SELECTOR_WIDTH 640
#define HITECH_SELECTOR_HEIGHT 1100
#define IDB_HITECH_CASE_BUTTON_BASE 20421  // + case index 0 to 2
#define HITECH_CASE_BUTTON_WIDTH 40
#define HITECH_CASE_BUTTON_HEIGHT 40

// The case font, in the neutral pack.
#define IDS_HITECH_CASE_FONT 25154

// The shelves' name plates, one per shelf colour 0 to 6 (colour 7 has none), and the shelf font in the neutral pack.
#define IDB_HITECH_SHELF_PLATE_BASE 21580
#define HITECH_SHELF_PLATES 7
#define HITECH_SHELF_PLATE_WIDTH 460
#define HITECH_SHELF_PLATE_HEIGHT 28
#define IDS_HITECH_SHELF_FONT 25155

// The tool panel: its background, and the buttons' pictures. Small-page buttons are 18 x 18, page buttons 40 x 40;
// each button has its normal picture (base + index) and, when it can be checked, its checked one (+ 20 or + 30).
#define IDB_PANEL_BACKGROUND 21578
#define PANEL_BACKGROUND_WIDTH 520
#define PANEL_BACKGROUND_HEIGHT 110
#define PANEL_BACKGROUND_COLOUR 0x3C4A5C
#define IDB_PANEL_SMALL_BASE 21200
#define IDB_PANEL_SMALL_CHECKED_BASE 21220
#define IDB_PANEL_SMALL_DISABLED 21240
// Each button's own disabled picture: its icon greyed.
#define IDB_PANEL_SMALL_DISABLED_BASE 21450
#define PANEL_SMALL_BUTTONS 11
#define PANEL_SMALL_SIZE 18
// The side of the index pagelets' option boxes.
#define INDEX_SEARCH_BOX_SIZE 14
#define IDB_PANEL_PAGE_BASE 21300
#define IDB_PANEL_PAGE_CHECKED_BASE 21330
#define IDB_PANEL_PAGE_DISABLED 21360
#define IDB_PANEL_PAGE_DISABLED_BASE 21470
#define IDB_PANEL_TRASH_FULL 21361
// The chapter tool bar's annotations button while the chapter has no annotations, and its second picture.
#define IDB_TOC_NO_ANNOTATIONS 21419
#define IDB_TOC_NO_ANNOTATIONS_2 21420
#define PANEL_PAGE_BUTTONS 19
#define PANEL_PAGE_SIZE 40
// The panel's two shelves: the system shelf's background and the shelf of last books'.
#define IDB_HITECH_SYSTEM_SHELF 21398
#define IDB_HITECH_LAST_BOOKS_SHELF 21399
#define HITECH_PANEL_SHELF_WIDTH 232
#define HITECH_PANEL_SHELF_HEIGHT 48
#define HITECH_SYSTEM_SHELF_COLOUR 0x2E3A48
#define HITECH_LAST_BOOKS_SHELF_COLOUR 0x48402E

// The tables of contents' icons.
#define IDI_TOC_CHAPTER 21351
#define IDI_TOC_CHAPTER_OPEN 21353
#define IDI_TOC_UNUSED 21355
#define IDI_TOC_PAGE 21357
#define IDI_TOC_ANNOTATIONS 21377
#define IDI_TOC_OVERLAY 21444
#define IDI_TOC_GROUP_OPEN 21611
#define IDI_TOC_GROUP 21612

// The open book: the book and book-stand backgrounds, the page-turn arrows, the page's images and the binder.
#define IDB_HITECH_BOOK_BACKGROUND 20700
#define IDB_HITECH_ARROW_PREVIOUS 20701
#define IDB_HITECH_ARROW_NEXT 20702
#define IDB_HITECH_BOOKSTAND_BACKGROUND 20703
#define IDB_HITECH_PAGE_TOP 20704
#define IDB_HITECH_PAGE_BACKGROUND 20705
#define IDB_HITECH_PAGE_SELECTED_TITLE 20706
#define IDB_HITECH_BINDER_WRITABLE 20707
#define IDB_HITECH_BINDER_PROTECTED 20708
#define IDB_HITECH_BINDER_OTHER 20709
#define IDB_HITECH_BINDER_BUTTON_ON 20711
#define IDB_HITECH_BINDER_BUTTON_OFF 20712
#define HITECH_BOOK_WIDTH 1000
#define HITECH_BOOK_HEIGHT 750
// The book mode's foot band is stretched up from the view's bottom: it is the view's whole height, so the margins
// round the browser and the arrow band show the look's colour and never what was on the screen before.
#define HITECH_BOOK_BAND_HEIGHT HITECH_BOOK_HEIGHT
#define HITECH_ARROW_WIDTH 60
#define HITECH_ARROW_HEIGHT 50
#define HITECH_PAGE_TOP_HEIGHT 37
#define HITECH_BINDER_WIDTH 40
#define HITECH_BINDER_BUTTON_SIZE 16

// The chapter tabs: chapter style k's cap, body and strip are 20720 + 3k, + 1 and + 2; the summary and the index
// have a style of their own. The caps' corners outside the tab are the key colours of their records.
#define HITECH_TAB_STYLES 4
#define IDB_HITECH_TAB_BASE 20720
#define IDB_HITECH_TABS_CAP 20736
#define IDB_HITECH_TABS_BODY 20737
#define IDB_HITECH_TABS_STRIP 20738
#define HITECH_TAB_WIDTH 40
#define HITECH_TAB_CAP_HEIGHT 8
#define HITECH_TAB_STRIP_WIDTH 12
#define HITECH_TAB_KEY 0x365300        // 21302 as a COLORREF: red 54, green 83, blue 0
#define HITECH_TABS_KEY_WORD 0xFF00    // the summary-and-index cap's key: green 255
#define HITECH_TABS_KEY 0x00FF00

// The wizards' pictures: the band on the left of every page, then the badge of each wizard kind drawn over its top
// (import, export, book properties, send, publish; the create wizard has none). 23001 is the progress page's
// animation.
#define IDB_WIZARD_PAGE 21375
#define IDB_WIZARD_IMPORT 21374
#define IDB_WIZARD_EXPORT 21373
#define IDB_WIZARD_PROPERTIES 21372
#define IDB_WIZARD_SEND 21386
#define IDB_WIZARD_PUBLISH 21387
// The publish wizard's picture that leads to the hosting services' page.
#define IDB_PUBLISH_LINK 1010
#define WIZARD_PAGE_WIDTH 120
#define WIZARD_PAGE_HEIGHT 280
#define WIZARD_BADGE_SIZE 48
#define IDR_WIZARD_ANIMATION 23001
