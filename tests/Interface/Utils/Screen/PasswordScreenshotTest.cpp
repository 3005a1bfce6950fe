// The password dialog on a private Xvfb server through SDL2: the book button of its style where the placeholder was, the dialog's face around it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "Interface/Main/TLGui.h"
#include "Interface/System/Panel/CIconView.h"
#include "Interface/Utils/TBookStyles.h"
#include "Interface/Utils/TPasswordDlg.h"
#include "Os/Utils/TGlobalResource.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/MfcWin/AfxGdi.h"
#include "Platform/Win32/Module.h"
#include "tests/support/TestHome.h"
#include "tests/support/XServer.h"

// Xlib last: its macros would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/ScreenPixel.h"

namespace {

unsigned long rgbOf(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

bool near(unsigned long a, unsigned long b) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 24) return false;
  return true;
}

// The colour at the centre of the style's closed picture, read from the look pack.
COLORREF closedCentre(HINSTANCE look, TBookStyle* style) {
  HBITMAP bitmap = ::LoadBitmap(look, MAKEINTRESOURCE(style->getClosedImageId()));
  if (!bitmap) return CLR_INVALID;
  BITMAP info{};
  ::GetObject(bitmap, sizeof info, &info);
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  const COLORREF colour = ::GetPixel(dc, info.bmWidth / 2, info.bmHeight / 2);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  ::DeleteObject(bitmap);
  return colour;
}

TEST(PasswordScreenshot, TheBooksStyleShowsInThePlaceholdersPlaceOnTheDialogsFace) {
  tomelo::test::ScreenSession screen;
  if (screen.skipped()) GTEST_SKIP() << screen.error();
  ASSERT_EQ(screen.error(), "");
  CWinApp app("Tomelo");
  ASSERT_TRUE(TLGuiStart());
  HINSTANCE look = LoadLibraryEx((tomelo::test::binDir() + "/Skins/HiTech.plr").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(look, nullptr);
  const long index = TGlobalResource().GetLibraryCount();
  TGlobalResource().AddLibrary(look);
  ASSERT_TRUE(TBookStyles::init(look));
  TBookStyle* style = TBookStyles::getBookStyle(1);
  ASSERT_NE(style, nullptr);
  const unsigned long closed = rgbOf(closedCentre(look, style));

  Display* display = XOpenDisplay(screen.display().c_str());
  ASSERT_TRUE(display);
  TPasswordDlg dialog(1);
  ASSERT_TRUE(dialog.Create(TPasswordDlg::IDD));
  dialog.ShowWindow(SW_SHOW);
  ASSERT_NE(dialog.m_pIconHost, nullptr);
  CRect host, icon;
  dialog.m_pIconHost->GetWindowRect(&host);
  ASSERT_NE(dialog.m_pIconHost->getIconView(), nullptr);
  dialog.m_pIconHost->getIconView()->GetWindowRect(&icon);
  const unsigned long face = rgbOf(::GetSysColor(COLOR_BTNFACE));
  ASSERT_FALSE(near(closed, face)) << "the two places must tell the icon from the face";
  // The icon keeps the style's proportions inside the placeholder's place, so one of the host's corners
  // lies outside it.
  const CPoint centre = icon.CenterPoint();
  const CPoint corner = icon.left > host.left ? CPoint(host.left, host.top) : CPoint(host.left, host.bottom - 1);
  unsigned long atCentre = 0, atCorner = 0;
  for (int i = 0; i < 100; ++i) {
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessage(&msg);
    atCentre = tomelo::test::screenPixel(display, centre.x, centre.y);
    atCorner = tomelo::test::screenPixel(display, corner.x, corner.y);
    if (near(atCentre, closed) && atCorner == face) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(near(atCentre, closed)) << std::hex << atCentre << " for " << closed;
  EXPECT_EQ(atCorner, face) << "the dialog's face where the icon is not";
  dialog.DestroyWindow();
  XCloseDisplay(display);
  TBookStyles::exit();
  TGlobalResource().RemoveLibrary(index);
  FreeLibrary(look);
  TLGuiStop();
}

}  // namespace
