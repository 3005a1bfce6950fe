// The book window: the windows each book has, found by its model, and its title fitted to the box.
#include <gtest/gtest.h>

#include <string>

#include "Interface/Modes/TBookIcon.h"
#include "Platform/Gui/Gdi.h"
#include "tests/Interface/Modes/LibrarySession.h"

namespace modes::test {
namespace {

using BookIconTest = LibrarySession;

TEST_F(BookIconTest, AModelIsFoundThroughItsFirstLiveWindowUntilItsLastGoes) {
  TModelPtr<TBookModel> a = book(0), b = book(1);
  CWnd host;
  host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr);
  auto* first = new TBookIcon(a);
  auto* second = new TBookIcon(a);
  first->Create(nullptr, "icon", WS_CHILD, CRect(0, 0, 20, 70), &host, 0);
  EXPECT_EQ(TBookIcon::findIcon(a), first);
  EXPECT_EQ(TBookIcon::findIcon(b), nullptr);
  first->DestroyWindow();
  EXPECT_EQ(TBookIcon::findIcon(a), second);
  second->setModel(b);
  EXPECT_EQ(TBookIcon::findIcon(a), nullptr);
  EXPECT_EQ(TBookIcon::findIcon(b), second);
  delete second;
  EXPECT_EQ(TBookIcon::findIcon(b), nullptr);
  delete first;
  host.DestroyWindow();
}

TEST_F(BookIconTest, ATitleWiderThanItsBoxKeepsItsLongestFittingPrefixLessOneAndADot) {
  tomelo::gdi::setDeterministicText(true);
  HDC memory = CreateCompatibleDC(nullptr);
  HFONT font = CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                          DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "MS Sans Serif");
  HGDIOBJ oldFont = SelectObject(memory, font);
  CDC dc;
  dc.Attach(memory);
  auto width = [&](const char* text) { return static_cast<int>(dc.GetTextExtent(CString(text)).cx); };
  struct Case {
    const char* text;
    int limit;
    const char* fitted;
  } cases[] = {
      {"Clouds", width("Clouds"), "Clouds"},
      {"Clouds", width("Clo"), "Cl."},
      {"Clouds", width("Clo") + 1, "Cl."},
      {"Clouds", width("C") - 1, "."},  // narrower than the first character
      {"Clouds", -1, "Clouds"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    CString text(c.text);
    TBookIcon::fitTitle(&dc, text, c.limit);
    EXPECT_EQ(std::string(text), c.fitted) << c.text << " in " << c.limit;
  }
  dc.Detach();
  SelectObject(memory, oldFont);
  DeleteObject(font);
  DeleteDC(memory);
  tomelo::gdi::setDeterministicText(false);
}

}  // namespace
}  // namespace modes::test
