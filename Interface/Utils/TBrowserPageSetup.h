// TBrowserPageSetup: the program's header, footer and margins put into the browser's page setup for one print.
#pragma once
#include <optional>

#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Interface/Main/TLGui.h"
#include "Os/Utils/TRegKey.h"

class TLGUI_API TBrowserPageSetup {
 public:
  enum { kIdle = 1, kPrinting = 2 };
  // The browser's own key; its six values have the names of the program's.
  static const char* const kBrowserKey;

  TBrowserPageSetup();
  TBrowserPageSetup(const TBrowserPageSetup&) = delete;
  TBrowserPageSetup& operator=(const TBrowserPageSetup&) = delete;

  void setPage(TPageModel* page) { m_page = page; }
  // Keeps the browser's values that are present and writes the program's, expanded for the page
  // (the held one when null). Nothing when the browser's key could not be opened.
  void begin(TPageModel* page = nullptr);
  // Writes the kept values back; a value that was absent stays as the print left it.
  void end();

  bool isAvailable() const { return m_bAvailable; }
  int getState() const { return m_nState; }

  // The program's codes of a text replaced for a page; the browser's own codes stay for the browser.
  static CString expandCodes(const CString& text, TPageModel* page);

 private:
  TModelPtr<TPageModel> m_page;
  TRegKey m_key;
  bool m_bAvailable = false;
  std::optional<CString> m_saved[6];
  CString m_strFooter, m_strHeader, m_strMarginTop, m_strMarginLeft, m_strMarginBottom, m_strMarginRight;
  int m_nState = kIdle;
};
