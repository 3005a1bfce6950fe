// TShortcut: the shell's shortcuts read through their shell objects: a link's target, an Internet shortcut's URL.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/Mfc/CString.h"

class TLGUI_API TShortcut {
 public:
  // The final target of the link at path (a symbolic link); false, traced as a warning, when the link object
  // cannot be made, the link not read or its target not had.
  static bool ReadTarget(const CString& path, CString& target);
  // The URL of the Internet shortcut at path (".url", or a desktop entry of Type=Link); false, traced, when
  // the shortcut cannot be read or names no URL.
  static bool ReadUrl(const CString& path, CString& url);
  // Whether a page may be made of the address: a script or data address would run in the page's place.
  static bool IsDocumentAddress(const CString& url);
};
