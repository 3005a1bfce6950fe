// Identifiers of the resources the core utilities load from the program's own file and from the packs.
#pragma once

// The main program's own strings.
#define IDS_APP_TITLE 57344      // the application title, which names the preference profile
#define IDS_HELP_SUFFIX 129      // put between the title and the language mnemonic in the help file name
#define IDS_PACK_EXTENSION 130   // the file extension of resource packs
#define IDR_MAINFRAME 128        // the document string of the document template, and the program's icon
#define IDS_TOPICS_SUFFIX 131    // put between "::/" and the language mnemonic in the popup topics' name
#define IDS_GETTING_STARTED 133  // first part of the getting-started help file's name
#define IDS_INIT_PREFERENCES 150 // the first two start-up announcements, before any language pack
#define IDS_INIT_LANGUAGE 151
#define IDM_NEUTRAL_LANGUAGE 1111  // the neutral language pack is missing: the program's own three texts
#define IDB_SPLASH 200             // the splash screen's picture
#define IDR_REGISTRY_DOCUMENT 308  // the registry script of the document type
#define IDR_HELP_FILE_DATA 22602   // the help file carried by a pack, of type "CHM_DATA"

// Start-up announcements on the splash screen, from the language packs.
#define IDS_START_PICTURES 949
#define IDS_START_HELP 950
#define IDS_START_LOOK 951
#define IDS_START_SOUND 952
#define IDS_START_COMPONENTS 953
#define IDS_START_TEMPLATES 954
#define IDS_START_LIBRARY 955
#define IDS_START_NETWORK 956
#define IDS_START_DOCUMENT_TYPES 957
#define IDS_START_DONE 958

// Folder names of the wizards, below the user-data folder.
#define IDS_FOLDER_NEW_DOCUMENTS 554
#define IDS_FOLDER_EXPORT 555
#define IDS_FOLDER_IMPORT 556
#define IDS_FOLDER_IMPORTED_DOCUMENTS 563  // below the new-document folder
#define IDS_FOLDER_PHOTOS 19260

// Titles of a book's special chapters: its index (the catalog book's index is the thesaurus) and its summary.
#define IDS_INDEX_TITLE 591
#define IDS_THESAURUS_TITLE 592
#define IDS_SUMMARY_TITLE 603

// The help file of the program's own pages, below the program folder, and its first page.
#define IDS_HELP_PAGE 920
#define IDS_HELP_FILE 922

// The progress pane of long work: the cancel button, and the step line (the step's number and the number of
// steps); the title of emptying the trash.
#define IDS_PROGRESS_CANCEL 65
#define IDS_PROGRESS_STEP 572
#define IDS_TRASH_EMPTY_TITLE 570
// The tables of contents: deleting their pages (571), importing dropped files (573) with the comment of a file (574)
// or a folder (575), the path as insert 1.
#define IDS_TOC_DELETE_TITLE 571
#define IDS_TOC_IMPORT_TITLE 573
#define IDS_TOC_IMPORT_FILE 574
#define IDS_TOC_IMPORT_FOLDER 575
// The chapter table of contents: a new chapter's title (207), moving the chosen pages into it (576) with the comment
// of each page (577, its title as insert 1), the hint over an empty chapter (915) or summary (916).
#define IDS_TOC_NEW_CHAPTER 207
#define IDS_TOC_MOVE_TITLE 576
#define IDS_TOC_MOVE_PAGE 577
#define IDS_TOC_EMPTY_CHAPTER 915
#define IDS_TOC_EMPTY_SUMMARY 916
// The chapter tool bar: its buttons' labels (hide and show the annotation marks, new chapter) and tooltips, and
// the chapter pagelet's type name.
#define IDS_TOOLBAR_HIDE_ANNOTATIONS 301
#define IDS_TOOLBAR_SHOW_ANNOTATIONS 300
#define IDS_TOOLBAR_NEW_CHAPTER 310
#define IDS_TOOLBAR_ANNOTATIONS_TIP 243
#define IDS_TOOLBAR_NEW_CHAPTER_TIP 242
// 1070, the chapter pagelet's type name, is a string of the pagelet module itself: in the packs it is the
// library database's fourth message (IDM_DATABASE_ERROR + 4).

// The folder picker's buttons and caption (65 is the shared Cancel above).
#define IDS_BUTTON_OK 64
#define IDS_DIR_PICKER_CAPTION 19257

// The product tour: the clip player failed (177), the clip is not installed (178); OK goes to the Web page.
#define IDD_CLIP_PLAYER_FAILED 177
#define IDD_CLIP_NOT_INSTALLED 178

// The default photo of an author, in the neutral pack.
#define IDR_DEFAULT_AUTHOR_PHOTO 1011
// The icon of a document type whose application shows none, in the neutral pack.
#define IDI_GENERIC_DOCUMENT 1012

// Messages: each identifier names three strings, the title, the description (+1) and the
// correction (+2).
#define IDM_HELP_FILE_MISSING 1048
#define IDM_TEMPLATES_FOLDER 1057  // the user's Templates folder cannot be read from the registry
#define IDM_LOOK_EMERGENCY 1099
#define IDM_LANGUAGE_EMERGENCY 1108
#define IDM_NO_PREFERRED_LANGUAGE 1102
#define IDM_PREFERRED_LANGUAGE_PACK 1105
#define IDM_LIBRARY_DATABASE_PATH 1060  // the library database's file cannot be named from the preferences

// Pages of the language packs that the network library shows in place of a document: its error pages (the
// caller's arguments are %11, the result code, and %12, the text that came with the failure) and the pages
// of the browser's own about: names.
#define IDH_NET_GENERIC_ERROR 10003
#define IDH_NET_INVALID_URL 10004
#define IDH_NET_NOT_FOUND 10005
#define IDH_NET_TIMEOUT 10006
#define IDH_NET_UNKNOWN_PROTOCOL 10007
#define IDH_NET_FILE_NOT_FOUND 10019
// Pages of the built-in books that scripts ask for: the author page of every book (%1 book name, %2 name,
// %3 e-mail, %4 photo, %5 title), the preferences book's pages and the surf book's search page (standard
// form: %11 language, %12 partner, %13 user, %14 SKU).
#define IDH_AUTHOR_PAGE 10002
#define IDH_PREF_AUTHOR 10008
#define IDH_PREF_INDEX 10009
#define IDH_PREF_LANGUAGE 10010
#define IDH_PREF_LOOK 10011
#define IDH_PREF_DOCUMENT_PATH 10012
#define IDH_PREF_SOUND 10013
#define IDH_PREF_STRETCH 10014
#define IDH_SEARCH_WEB_PAGE 10018
#define IDS_PROPERTY_PAGE_TITLE 590
#define IDS_DEFAULT_STICKER_TEXT 912
#define IDD_GO_ONLINE 170
#define IDH_TRASH_BACKGROUND 23003
#define IDH_NET_NAVIGATION_FAILURE 10020
#define IDH_NET_NAVIGATION_CANCELED 10021
#define IDH_NET_OFFLINE 10022
#define IDH_NET_POST_NOT_CACHED 10023
#define IDH_NET_CANNOT_LOAD 10045
#define IDH_NET_TYPE_NOT_SUPPORTED 10046

// Status texts of the book exchange: the export's (700 to 705) and the import's (750 to 755; 755 takes
// the percentage as %1), and the report of a library that cannot be loaded (its name as %1).
#define IDS_EXPORT_START 700
#define IDS_EXPORT_OBJECTS 701
#define IDS_EXPORT_DOCUMENT 702
#define IDS_EXPORT_ZIP 703
#define IDS_EXPORT_END 704
#define IDS_EXPORT_ZIP_PERCENT 705
// The page on its way: its title as %1 (721), or its book's name as %1 and its title as %2 (722).
#define IDS_EXPORT_PAGE 721
#define IDS_EXPORT_BOOK_PAGE 722
// The Web-book export's texts: the self-extracting program being made; the Web book's folder, start page, icon
// and reader-variables script names; its payload archives (resources of type "ZIP_DATA"): the common content
// and the language's in the language packs, the look's in the look packs.
#define IDS_DHTML_AUTORUN 720
#define IDS_DHTML_FOLDER 10500
#define IDS_DHTML_START_PAGE 10503
#define IDS_DHTML_ICON 10504
#define IDS_DHTML_READER_VARIABLES 10506
#define IDR_DHTML_COMMON 10511
#define IDR_DHTML_LANGUAGE 10512
#define IDR_DHTML_LOOK 25603
// The Web book's pages and scripts: the texts and formats of the language pack (IDS_), its HTML templates
// (IDH_), the default author photo (HTML type) and the book icon (ICON_DATA).
#define IDR_DHTML_AUTHOR_PHOTO 1011
#define IDS_DHTML_START_FRAME 10501
#define IDS_DHTML_BOOK_SCRIPT 10502
#define IDS_DHTML_PUBLISH_PAGE_1 10508
#define IDS_DHTML_PUBLISH_PAGE_2 10509
#define IDS_DHTML_PUBLISH_PAGE_3 10510
#define IDS_DHTML_START_TITLE 10513
#define IDH_DHTML_START_PAGE 10523
#define IDS_DHTML_CHAPTER_ENTRY 10551
#define IDS_DHTML_TOC_ENTRY 10552
#define IDH_DHTML_UNAVAILABLE 10553
#define IDH_DHTML_BOOK_SCRIPT 10554
#define IDH_DHTML_BOOK_SCRIPT_MIDDLE 10555
#define IDH_DHTML_READER_VARIABLES 10561
#define IDH_DHTML_EMBED 10562
#define IDS_DHTML_AUTHOR_PAGE 10600
#define IDS_DHTML_AUTHOR_TITLE 10601
#define IDS_DHTML_AUTHOR_NAME 10602
#define IDS_DHTML_AUTHOR_EMAIL 10603
#define IDS_DHTML_PHOTO 10606
#define IDS_DHTML_BOOK_TITLE 10607
#define IDS_DHTML_PARTNER_LABEL 10608
#define IDS_DHTML_NO_PARTNER 10609
#define IDS_DHTML_PARTNER 10610
#define IDS_DHTML_TEXT_1 10611
#define IDS_DHTML_TEXT_2 10612
#define IDS_DHTML_CHAPTER_FRAME 10650
#define IDH_DHTML_CHAPTER_FRAME 10651
#define IDH_DHTML_CHAPTER_START 10653
#define IDS_DHTML_CHAPTER_MENU 10654
#define IDS_DHTML_CHAPTER_START 10655
#define IDS_DHTML_SUMMARY_FRAME 10656
#define IDS_DHTML_SUMMARY_MENU 10657
#define IDS_DHTML_SUMMARY_START 10658
#define IDH_DHTML_MENU_BEFORE 10659
#define IDH_DHTML_MENU_AFTER 10660
#define IDS_DHTML_MENU_OPEN 10661
#define IDS_DHTML_MENU_ITEM 10662
#define IDS_DHTML_MENU_SUBMENU 10663
#define IDS_DHTML_MENU_CLOSE 10664
#define IDS_DHTML_INDEX_LEFT 10680
#define IDH_DHTML_INDEX_LEFT 10682
#define IDS_DHTML_INDEX_FRAME 10683
#define IDS_DHTML_INDEX_TITLE 10684
#define IDH_DHTML_INDEX_FRAME 10685
#define IDS_DHTML_INDEX_NO_PARTNER 10686
#define IDS_DHTML_INDEX_PARTNER 10687
#define IDS_DHTML_INDEX_RIGHT 10700
#define IDH_DHTML_INDEX_RIGHT 10702
#define IDS_DHTML_TEXT_3 10756
#define IDS_DHTML_TEXT_4 10757
#define IDS_DHTML_READER_COMMENT 10810
#define IDR_DHTML_BOOK_ICON 10811
// The engine's texts: the wrapper of a rewritten link (%1 the address, empty: the address alone), the header
// written at the start of each saved document's HEAD, a sticker's text when it has none.
#define IDS_DHTML_LINK_WRAPPER 10557
#define IDS_DHTML_HEADER 10558
#define IDS_DHTML_STICKER_TEXT 10102
// The self-extracting program: the builder's templates and data (type "ACTIVE_DELIVERY_DATA", in the neutral
// pack: 5000 the stub with its data 5003, 5001/5004 and 5002/5005 the reader programs' pairs), the reader
// programs (type "EXE_DATA"), their command lines ("<ADRTP>" the exit-code file, "<Custom>" the install folder,
// "<Parameters>" the installed parameter file), the name of the shortcut to the installed book, and the
// builder's error box (message 1096).
#define IDR_AUTORUN_STUB 5000
#define IDR_AUTORUN_TEMPLATE_A 5001
#define IDR_AUTORUN_TEMPLATE_B 5002
#define IDR_AUTORUN_STUB_DATA 5003
#define IDR_AUTORUN_DATA_A 5004
#define IDR_AUTORUN_DATA_B 5005
#define IDR_READER_CONSENT 10850
#define IDR_BOOK_FINISH 10851
#define IDS_AUTORUN_FINISH_COMMAND 10852
#define IDS_AUTORUN_CONSENT_COMMAND 10853
#define IDS_AUTORUN_OPEN_SHORTCUT 10854
#define IDM_AUTORUN_ERROR 1096
#define IDS_IMPORT_START 750
#define IDS_IMPORT_EXTRACT_START 751
#define IDS_IMPORT_VERSION_READ 752
#define IDS_IMPORT_READ_BOOKS 753
#define IDS_IMPORT_END 754
#define IDS_IMPORT_EXTRACT_PERCENT 755
#define IDM_LIBRARY_MISSING 1093
// The title of the scripts' import window: one import (850), or the import's number as %1 of the count as %2.
#define IDS_SCRIPT_IMPORT_ONE 850
#define IDS_SCRIPT_IMPORT_OF 851

// The library database at start-up: a database failure, a library held by another user of the engine, any
// other failure, another schema version; a library rebuilt, a damaged library that could not be destroyed, a
// first content that could not be made.
#define IDM_DATABASE_ERROR 1066
#define IDM_DATABASE_LOCKED 1141
#define IDM_DATABASE_FAILURE 1069
#define IDM_DATABASE_OTHER_VERSION 1039
#define IDM_LIBRARY_REBUILT 1180
#define IDM_LIBRARY_NOT_DESTROYED 1174
#define IDM_FIRST_CONTENT_FAILED 1144

// The first content of a new library: the author's name and address, the titles of the search page, of the
// trash chapter and of the six preference pages, and the internal page they show.
#define IDS_AUTHOR_NAME 558
#define IDS_AUTHOR_EMAIL 559
#define IDS_SEARCH_WEB_TITLE 561
#define IDS_TRASH_TITLE 580
#define IDS_AUTHOR_PREF_TITLE 19207
#define IDS_LOOK_PREF_TITLE 19208
#define IDS_LANGUAGE_PREF_TITLE 19209
#define IDS_STRETCH_PREF_TITLE 19210
#define IDS_SOUND_PREF_TITLE 19211
#define IDS_DOCUMENT_PATH_PREF_TITLE 19213
#define IDH_PREFERENCES_PAGE 10015
// The names of the cases (a list of string ids), each id also naming the list of its shelves' names.
#define IDR_MEDIA_CASE_TITLE "MEDIA_CASE_TITLE"
#define IDS_CASE_NAMES 19300  // 19300 to 19302; the shelves of case n are 19310 + 5n to 19314 + 5n
