// Identifiers of the gallery's sample menu, its commands and their button images.
#pragma once
#define IDR_GALLERY_MENU 100
#define IDR_GALLERY_TOOLBAR 101
#define IDR_GALLERY_KEYS 102
#define ID_GALLERY_OPEN 33001
#define ID_GALLERY_SAVE 33002
#define ID_GALLERY_PRINT 33003
#define ID_GALLERY_EXIT 33004
#define ID_GALLERY_NOTE 33005
