// Drops onto a view window's page: the fields that take dropped text, and the view's own drop target.
#pragma once
#include <string>

#include "Platform/Gui/WinUser.h"

struct IDropTarget;

namespace tomelo::html {

// True when a point of the screen is over a field of the view's page (or of one of its frames) that takes typing.
bool htmlViewFieldAt(HWND view, POINT screen);
// Text dropped there goes into that field as if typed at the point, the field taking the focus as from a
// click; false when no such field is there or the field took nothing (its maxlength).
bool dropTextIntoHtmlView(HWND view, POINT screen, const std::string& text);

// The target a view registers when its browser's host gives none of its own: text (CF_UNICODETEXT, else
// CF_TEXT) over a field that takes typing is copied into it; anything else has no effect. It holds only
// the window, so it outlives it harmlessly.
HRESULT CreateHtmlViewDropTarget(HWND view, IDropTarget** target);

}  // namespace tomelo::html
