// A book browser of the look's size in a host window, showing its book once the posted messages are handled.
#pragma once
#include <gtest/gtest.h>

#include "Interface/Book/TBookBrowser.h"
#include "tests/support/MessageLog.h"

namespace modes::test {

inline TBookBrowser* showBrowser(CWnd& host, TBookModel* book, int mode) {
  if (!host.GetSafeHwnd())
    host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 801, 561, nullptr, nullptr);
  auto* made = new TBookBrowser;
  made->setLogicalPoint(CPoint(0, 0));
  made->setLogicalSize(CSize(made->recordWord(0), made->recordWord(1)));
  EXPECT_TRUE(made->Create(nullptr, "TBookBrowser", WS_CHILD | WS_VISIBLE, CRect(0, 0, 801, 561), &host, 0));
  made->SendMessage(WM_BROWSER_VIEW_MODE, WPARAM(mode), 0);
  made->setBook(book);
  tomelo::test::pumpMessages();
  return made;
}

}  // namespace modes::test
