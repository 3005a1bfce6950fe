// Whether the two browsers the wizards import from are installed, and where each keeps the user's bookmarks.
#pragma once
#include "Platform/Mfc/CString.h"

class TBrowserPresence {
 public:
  enum { kInternetExplorer = 0, kNetscapeNavigator = 1 };

  // Detects the browser (0 or 1) anew at every call.
  static bool IsPresent(int browser);
  // The favourites folder (0) or the bookmarks file (1), detected at the first call; empty
  // while the browser has not been found.
  static CString& GetPath(int browser);
  // The program of browser 0; looked for again at each call while it is not known.
  static CString& GetMicrosoftFullPath();

  // Back to the state after load: nothing detected, every text empty.
  static void Release();

 private:
  static bool detect(int browser);
  static bool detectExplorer(CString& path);
  static bool detectNetscape(CString& path);
  static bool detectNetscapeProfile(CString& path);
  static bool detectNetscapeOlder(CString& path);

  static bool s_detected[2];
  static bool s_present[2];
  static CString s_path[2];
  static CString s_explorerProgram;
};
