// TViewInBrowser: a page's address shown in the desktop's browser, the main view's "view in browser" command.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/Mfc/CString.h"

class TLGUI_API TViewInBrowser {
 public:
  // Whether the address may go to the browser: an http, https or file URL that can be read without
  // the network and does not come from the filter cache; a file must exist and, with an extension,
  // be of a type the browser shows in place. On success url becomes its simple canonical form.
  static bool IsViewableInBrowser(CString& url);
  // Starts the open command of the ".htm" class with the address as one argument (in place of "%1",
  // else after the command's own arguments), else the browser program; false, and the failure traced,
  // when a step failed.
  static bool View(const CString& url);
};
