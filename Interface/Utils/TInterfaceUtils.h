// TInterfaceUtils: helpers of the main window's library shared by its windows.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/Com/DataObject.h"

class TLGUI_API TInterfaceUtils {
 public:
  // The shell's URL format ("UniformResourceLocator") and a browser's bookmark drag ("Netscape Bookmark"),
  // registered when TLGui starts.
  static CLIPFORMAT gURLFormat;
  static CLIPFORMAT gNBookmarkFormat;
};
