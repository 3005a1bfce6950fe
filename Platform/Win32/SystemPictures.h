// The system's own pictures, asked for with no module: the message icons (LoadIcon) and the menu check mark (LoadBitmap).
#pragma once
#include "Platform/Win32/WinTypes.h"

#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_ERROR IDI_HAND
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#define IDI_INFORMATION IDI_ASTERISK
#define OBM_CHECK 32760
