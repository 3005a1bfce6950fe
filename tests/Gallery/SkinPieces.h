// The skin's pieces of the gallery: every book style as a book button, and one skinned button of each kind.
#pragma once
#include <string>

#include "Platform/MfcWin/AfxWin.h"

class CBookIconView;

namespace gallery {

// The look pack of that folder (the program's when empty) loaded, on the resource chain and read at
// start-up; false without it.
bool loadLook(const std::string& folder = "");
void freeLook();

// The colour of the background the styles stand on, and the style that stands checked.
constexpr COLORREF kStylesBackground = RGB(0xD8, 0xDC, 0xE0);
constexpr int kCheckedStyle = 0;

// A window (shown unless dump) holding a book button of each style from -S to N - 1 in a row, the one of
// kCheckedStyle checked; null when it cannot be made. The caller destroys it.
CWnd* makeStylesWindow(bool show);
// The book button of that style in a window made by makeStylesWindow.
CBookIconView* styleButton(CWnd* window, int style);

}  // namespace gallery

int stylesPiece(bool dump);
int buttonsPiece(bool dump);
