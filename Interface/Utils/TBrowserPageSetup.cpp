// The browser's page setup key filled with the program's header, footer and margins for one print, then given its values back.
#include "Interface/Utils/TBrowserPageSetup.h"

#include "Data/Models/TBookModel.h"
#include "Data/Models/TContentModel.h"
#include "Interface/Utils/CPageSetupDlg.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Html/WebBrowser.h"
#include "Platform/Win32/Locale.h"

// Swaps the values of the browser's page setup key for the length of one print. The constructor
// opens the key, and if that fails both begin and end do nothing. begin first copies the values it
// finds into m_saved, then writes the program's settings, with header and footer run through
// expandCodes; end writes the copies back. Each begin needs its end before the next begin, because
// begin overwrites the kept copies.
const char* const TBrowserPageSetup::kBrowserKey = tomelo::html::kPageSetupKey;

namespace {
const char* const kNames[6] = {"header", "footer", "margin_top", "margin_bottom", "margin_left", "margin_right"};
}

TBrowserPageSetup::TBrowserPageSetup() {
  tomelo::html::EnsurePageSetupKey();
  m_bAvailable = m_key.Open(HKEY_CURRENT_USER, kBrowserKey, KEY_READ | KEY_WRITE) == ERROR_SUCCESS;
}

// Walks the text once and takes the character after each '&' as a code. Codes not handled here go
// out unchanged with their '&', and "&&" is taken as one pair, so "&&K" stays "&&K" and its K is
// not replaced by the book's name. Without a page there is no book either, and the codes that need
// them give nothing.
CString TBrowserPageSetup::expandCodes(const CString& text, TPageModel* page) {
  CString out;
  const int length = text.GetLength();
  TModelPtr<TBookModel> book;
  if (page) book.Attach(page->getBook());
  for (int i = 0; i < length; ++i) {
    const char c = text[i];
    if (c != '&') {
      out += c;
      continue;
    }
    if (i + 1 == length) {
      out += "&&";
      break;
    }
    const char code = text[++i];
    switch (code) {
      case 'K':
        if (book) out += book->getName();
        break;
      case 'k':
        if (page) out += page->getTitle();
        break;
      case 'g':
      case 'G':
        if (book) {
          CString number;
          number.Format("%d", code == 'g' ? book->getPagePosition(page) : book->getPageCount());
          out += number;
        }
        break;
      case 't': {
        char time[64] = "";
        GetTimeFormat(LOCALE_USER_DEFAULT, 0, nullptr, "hh':'mm':'ss tt", time, sizeof time);
        out += time;
        break;
      }
      case 'u': {
        TModelPtr<TContentModel> content;
        if (page) content.Attach(page->getContent());
        if (content) out += TUrl(content->getUrl()).simpleUrlString(true);
        break;
      }
      case 'w':
        break;
      default:
        out += '&';
        out += code;
    }
  }
  return out;
}

void TBrowserPageSetup::begin(TPageModel* page) {
  if (!m_bAvailable) return;
  m_nState = kPrinting;
  if (page) m_page = page;
  for (int i = 0; i < 6; ++i) {
    CString value;
    if (m_key.QueryValue(value, kNames[i]) == ERROR_SUCCESS) m_saved[i] = value;
    else m_saved[i].reset();
  }
  CPageSetupDlg settings;
  settings.loadSettings();
  m_strHeader = expandCodes(settings.m_strHeader, m_page);
  m_strFooter = expandCodes(settings.m_strFooter, m_page);
  m_strMarginTop = settings.m_strMarginTop;
  m_strMarginBottom = settings.m_strMarginBottom;
  m_strMarginLeft = settings.m_strMarginLeft;
  m_strMarginRight = settings.m_strMarginRight;
  // The order must match kNames, since both arrays are walked by the same index; it is not the
  // order in which the header declares the members.
  const CString* values[6] = {&m_strHeader, &m_strFooter, &m_strMarginTop, &m_strMarginBottom, &m_strMarginLeft,
                              &m_strMarginRight};
  for (int i = 0; i < 6; ++i) m_key.SetValue(static_cast<LPCSTR>(*values[i]), kNames[i]);
}

void TBrowserPageSetup::end() {
  if (!m_bAvailable) return;
  m_nState = kIdle;
  for (int i = 0; i < 6; ++i) {
    if (m_saved[i]) m_key.SetValue(static_cast<LPCSTR>(*m_saved[i]), kNames[i]);
    // Dropping the copy means a second end without a begin writes nothing.
    m_saved[i].reset();
  }
}
