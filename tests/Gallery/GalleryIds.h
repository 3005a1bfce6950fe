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
// The wizard frame's two plain test pages.
#define IDD_GALLERY_WIZARD_PAGE1 9101
#define IDD_GALLERY_WIZARD_PAGE2 9102
#define IDC_GALLERY_WIZARD_EDIT 9103
