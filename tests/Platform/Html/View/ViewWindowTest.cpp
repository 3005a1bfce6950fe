// The view window: a page painted through the drawing layer and checked by pixels, scrolling by keys and wheel, clicks.
#include <cairo.h>
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Gui/Controls.h"
#include "Platform/Gui/Gdi.h"
#include "Platform/Gui/Painting.h"
#include "Platform/Gui/Presenter.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Html/Dom.h"
#include "Platform/Html/HtmlObjects.h"
#include "Platform/Html/View/HtmlView.h"
#include "tests/Platform/Html/View/Fixture.h"
#include "tests/support/MessageLog.h"

using tomelo::html::HtmlLayout;
using tomelo::html::LayoutHost;
using tomelo::html::LinkClick;
using tomelo::test::viewFixture;

namespace {

// A top-level window with a view filling its client area.
struct Shown {
  HWND top = nullptr;
  HWND view = nullptr;
  HtmlLayout* page = nullptr;
  Shown(int width, int height) {
    // The top window must exist first because the view is created as its child. With
    // WS_CLIPCHILDREN the parent's painting leaves out the area the view covers.
    top = CreateWindowEx(0, tomelo::test::MessageLog::windowClass(), "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, height, nullptr,
                         nullptr, nullptr, nullptr);
    view = tomelo::html::createHtmlView(top, 0, 0, width, height, 1);
    // The layout is looked up from the view window, so page is null when there is no view, which
    // is why the first tests check it. It is used only while the window lives.
    page = tomelo::html::htmlViewLayout(view);
  }
  // Destroying the top window destroys its child windows with it, so the view needs no call of its
  // own.
  ~Shown() { DestroyWindow(top); }
  // UpdateWindow sends WM_PAINT at once if part of the window is invalid, so a test can read
  // pixels without running a message loop. The parent is painted before the view that lies on it.
  void show() {
    UpdateWindow(top);
    UpdateWindow(view);
  }
};

// The window's pixels as text: one character per pixel, by colour.
std::string picture(HWND top, int width, int height) {
  // Reads back what was last presented for the top window, so a test has to paint first, through
  // show() or RedrawWindow. A pixel of a colour outside the five named ones becomes '?', which
  // makes smoothing or a wrong colour visible in the text.
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  if (!tomelo::gui::lastPresentedPixels(top, px, w, h)) return "(nothing shown)";
  std::string out;
  // The picture is cut to the smaller of the asked and the presented size, so asking for 1 by 1
  // yields one character and a line break, such as "R\n".
  for (int y = 0; y < std::min(height, h); ++y) {
    for (int x = 0; x < std::min(width, w); ++x) {
      // Rows are w pixels apart, the presented width, even when fewer columns are asked for. The
      // mask drops the top byte, so only red, green and blue are compared.
      switch (px[size_t(y) * w + x] & 0xFFFFFF) {
        case 0xFFFFFF: out += '.'; break;
        case 0x000000: out += '#'; break;
        case 0xFF0000: out += 'R'; break;
        case 0x0000FF: out += 'B'; break;
        case 0x00FF00: out += 'G'; break;
        default: out += '?'; break;
      }
    }
    // The line break makes each row one character longer than its width, which code that indexes
    // into the text has to count.
    out += '\n';
  }
  return out;
}

// A layout host that only notes the addresses of clicked links and loads nothing, so the page
// under test stays where it is.
struct Links : LayoutHost {
  std::vector<std::string> urls;
  void linkClicked(const LinkClick& link) override { urls.push_back(link.url); }
};

class ViewWindow : public ::testing::Test {
 protected:
  // Fixed text rendering makes the glyph pixels repeatable. The setting reaches beyond one window,
  // so TearDown switches it off again for the tests that follow.
  void SetUp() override { tomelo::gdi::setDeterministicText(true); }
  void TearDown() override { tomelo::gdi::setDeterministicText(false); }
};

}  // namespace

// Backgrounds, a border, text in the fixed face without smoothing, and a link's underline, pixel
// by pixel against the golden picture.
TEST_F(ViewWindow, PagePaintsAsTheGoldenPicture) {
  Shown s(64, 40);
  ASSERT_TRUE(s.page);
  s.page->setMarkup(
      "<body style='margin:0'>"
      "<div style='background:#ff0000;width:20px;height:6px'></div>"
      "<div style='border:2px solid #0000ff;width:10px;height:2px;margin-left:4px'></div>"
      "<div style='font-size:12px;line-height:14px;color:#000000'>Tom <a href=x style='color:#00ff00'>go</a></div>"
      "</body>",
      "");
  s.show();
  // The picture is also the failure message, so a mismatch prints the whole new rendering for
  // comparison with the stored one.
  std::string shot = picture(s.top, 64, 40);
  EXPECT_EQ(shot, viewFixture("rendered.txt")) << shot;
}

// A body that asks for a transparent background shows the colour of the window beneath; any other page
// keeps the white canvas.
TEST_F(ViewWindow, ATransparentBodyShowsTheParentsBackground) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProc;
  // This is the only green in the test, so a 'G' in the picture can come only from the top
  // window's class background.
  wc.hbrBackground = CreateSolidBrush(RGB(0, 255, 0));
  wc.lpszClassName = "ViewWindowGreenParent";
  RegisterClass(&wc);
  HWND top = CreateWindowEx(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 60, 40, nullptr,
                            nullptr, nullptr, nullptr);
  // The holder stands between the green window and the view, so the transparent page has to show a
  // background from two levels up, not just that of its direct parent.
  HWND holder = CreateWindowEx(0, tomelo::test::MessageLog::windowClass(), "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                               0, 0, 60, 40, top, nullptr, nullptr, nullptr);
  HWND view = tomelo::html::createHtmlView(holder, 0, 0, 60, 40, 1);
  HtmlLayout* page = tomelo::html::htmlViewLayout(view);
  struct Case {
    const char* markup;
    char shown;
  } cases[] = {{"<body></body>", '.'}, {"<body bgcolor='Transparent'></body>", 'G'}, {"<body bgcolor='white'></body>", '.'}};
  for (const Case& c : cases) {
    page->setMarkup(c.markup, "");
    // One call invalidates and erases the window and its children and paints them before it
    // returns, so each case is drawn afresh over the former one.
    RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // Picks pixel (5, 5): a row is 60 characters and a line break, so the index is 5 * 61 + 5 =
    // 310.
    EXPECT_EQ(picture(top, 60, 40)[5 * 61 + 5], c.shown) << c.markup;
  }
  DestroyWindow(top);
  // A window class can be unregistered only after its windows are gone, so the window is destroyed
  // first.
  UnregisterClass(wc.lpszClassName, nullptr);
  DeleteObject(wc.hbrBackground);
}

TEST_F(ViewWindow, HostWindowsFindTheirPage) {
  Shown s(100, 50);
  EXPECT_NE(s.page, nullptr);
  EXPECT_EQ(tomelo::html::htmlViewLayout(s.top), nullptr) << "not a view";
  EXPECT_EQ(tomelo::html::htmlViewLayout(nullptr), nullptr);
  EXPECT_EQ(s.page->viewportWidth(), 100);
  // The layout pointer taken before the move stays in use: the view hands its new size to the same
  // layout.
  MoveWindow(s.view, 0, 0, 80, 30, TRUE);
  EXPECT_EQ(s.page->viewportWidth(), 80);
  EXPECT_EQ(s.page->viewportHeight(), 30);
}

TEST_F(ViewWindow, KeysAndWheelScroll) {
  Shown s(100, 100);
  s.page->setMarkup("<body style='margin:0'><div style='height:1000px'></div></body>", "");
  s.show();
  struct Case {
    UINT message;
    WPARAM wParam;
    int top;  // scrollTop afterwards
  } cases[] = {
      {WM_KEYDOWN, VK_DOWN, 20},
      {WM_KEYDOWN, VK_NEXT, 100},
      {WM_MOUSEWHEEL, WPARAM(MAKELONG(0, -WHEEL_DELTA)), 160},
      {WM_MOUSEWHEEL, WPARAM(MAKELONG(0, WHEEL_DELTA)), 100},
      {WM_KEYDOWN, VK_UP, 80},
      {WM_KEYDOWN, VK_END, 900},
      {WM_KEYDOWN, VK_DOWN, 900},  // at the end
      {WM_KEYDOWN, VK_PRIOR, 820},  // a page is the view less one line
      {WM_KEYDOWN, VK_HOME, 0},
  };
  // The cases build on each other, each starting where the one before stopped, so their order
  // matters. A line is 20 pixels, a page 100 - 20 = 80, a wheel notch 60, and the end 1000 - 100 =
  // 900. For example, the page key goes from 20 to 100, and one notch down from there to 160.
  for (const Case& c : cases) {
    SendMessage(s.view, c.message, c.wParam, MAKELPARAM(10, 10));
    EXPECT_EQ(s.page->scrollTop(), c.top) << c.message << " " << c.wParam;
  }
}

TEST_F(ViewWindow, ScrollBarMessagesScroll) {
  Shown s(100, 100);
  s.page->setMarkup("<body style='margin:0'><div style='width:400px;height:1000px'></div></body>", "");
  struct Case {
    UINT message;
    WPARAM wParam;
    int left, top;
  } cases[] = {
      {WM_VSCROLL, SB_LINEDOWN, 0, 20},          {WM_VSCROLL, SB_PAGEDOWN, 0, 84},
      {WM_VSCROLL, MAKELONG(SB_THUMBTRACK, 500), 0, 500}, {WM_VSCROLL, SB_PAGEUP, 0, 436},
      {WM_VSCROLL, SB_BOTTOM, 0, 916},           {WM_HSCROLL, SB_LINERIGHT, 20, 916},
      {WM_HSCROLL, SB_RIGHT, 316, 916},          {WM_HSCROLL, SB_LINELEFT, 296, 916},
      {WM_VSCROLL, SB_TOP, 296, 0},              {WM_VSCROLL, SB_ENDSCROLL, 296, 0},
  };
  for (const Case& c : cases) {
    // The steps are cumulative. With 84 pixels visible each way, the limits are 1000 - 84 = 916
    // down and 400 - 84 = 316 across, and a page is 84 - 20 = 64, so paging up from 500 gives 436.
    // SB_ENDSCROLL must move nothing.
    SendMessage(s.view, c.message, c.wParam, 0);
    EXPECT_EQ(s.page->scrollLeft(), c.left) << c.message << " " << c.wParam;
    EXPECT_EQ(s.page->scrollTop(), c.top) << c.message << " " << c.wParam;
  }
  // Both bars show once the page is laid out, and each takes 16 pixels of the 100: the view is 84 square.
  RECT client;
  // The client area leaves out the scroll bars, so it has to agree with the viewport the layout
  // works with.
  GetClientRect(s.view, &client);
  EXPECT_EQ(client.right, 100 - GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(client.bottom, 100 - GetSystemMetrics(SM_CYHSCROLL));
  EXPECT_EQ(s.page->viewportWidth(), client.right);
  EXPECT_EQ(s.page->viewportHeight(), client.bottom);
}

// The window's bars follow the page whatever moved it: layout, size, keys, scroll messages, the document.
TEST_F(ViewWindow, ScrollBarsFollowThePage) {
  Shown s(100, 100);
  tomelo::html::Ref<tomelo::html::Document> doc = tomelo::html::Document::parse(
      "<body style='margin:0'><div id=tall style='width:400px;height:1000px'></div></body>");
  tomelo::html::setHtmlViewDocument(s.view, doc.get());
  s.show();
  auto bar = [&](int which) {
    // GetScrollInfo needs the size and the mask filled in beforehand; SIF_ALL asks for range, page
    // and position together.
    SCROLLINFO i{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(s.view, which, &i);
    return std::to_string(i.nMin) + ".." + std::to_string(i.nMax) + " page " + std::to_string(i.nPage) + " at " +
           std::to_string(i.nPos);
  };
  // The pages are what the bars leave of the 100 pixels.
  EXPECT_EQ(bar(SB_VERT), "0..999 page 84 at 0");
  EXPECT_EQ(bar(SB_HORZ), "0..399 page 84 at 0");
  EXPECT_TRUE(GetWindowLong(s.view, GWL_STYLE) & WS_VSCROLL);

  SendMessage(s.view, WM_KEYDOWN, VK_END, 0);
  // The last position is the content less the page, 1000 - 84 = 916, not nMax.
  EXPECT_EQ(bar(SB_VERT), "0..999 page 84 at 916");
  SendMessage(s.view, WM_HSCROLL, SB_PAGERIGHT, 0);
  EXPECT_EQ(bar(SB_HORZ), "0..399 page 84 at 64");
  CComPtr<IHTMLElement> body;
  ASSERT_EQ(tomelo::html::getElementObject(*doc->body(), &body), S_OK);
  CComQIPtr<IHTMLElement2> body2(body.p);
  // Scrolling the body element scrolls the view itself, so the window's bar has to follow a change
  // that came through no window message.
  body2->put_scrollTop(50);
  EXPECT_EQ(bar(SB_VERT), "0..999 page 84 at 50") << "a script's scroll moves the thumb";

  MoveWindow(s.view, 0, 0, 100, 60, TRUE);
  // The horizontal bar still takes 16 pixels, so 60 - 16 = 44 remain. Position 50 is still within
  // the new limit and is kept.
  EXPECT_EQ(bar(SB_VERT), "0..999 page 44 at 50");
  doc->elementById("tall")->setAttribute("style", "width:50px;height:40px");
  s.show();
  // The content is now 40 pixels high in a view of 60. A scroll bar's page cannot exceed its
  // range, so 40 is reported, and the position falls back to 0.
  EXPECT_EQ(bar(SB_VERT), "0..39 page 40 at 0") << "after the change was laid out and painted";
  EXPECT_FALSE(GetWindowLong(s.view, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL)) << "nothing left to scroll";
  // doc is declared after s and so is released before the window is destroyed; the view lets go of
  // the document while it is still held here.
  tomelo::html::setHtmlViewDocument(s.view, nullptr);
}

TEST_F(ViewWindow, ScrolledPageRepaints) {
  Shown s(20, 20);
  s.page->setMarkup("<body style='margin:0'><div style='height:20px;background:#ff0000'></div>"
                    "<div style='height:20px;background:#0000ff'></div></body>",
                    "");
  s.show();
  EXPECT_EQ(picture(s.top, 1, 1), "R\n");
  // The content is 40 pixels high in a view of 20, so the end key scrolls by 20 and brings the
  // blue block to the top left pixel.
  SendMessage(s.view, WM_KEYDOWN, VK_END, 0);
  s.show();
  EXPECT_EQ(picture(s.top, 1, 1), "B\n");
}

TEST_F(ViewWindow, ClickOnLinkReachesTheHost) {
  Shown s(200, 100);
  Links links;
  tomelo::html::setHtmlViewHost(s.view, &links);
  s.page->setMarkup("<body style='margin:0'><a href='/b/c.html'>link text</a></body>", "http://host.test/a/");
  s.show();
  // A click is the press and the release together, both at a point within the link. The link's
  // path starts with a slash, so it replaces the base's "/a/" instead of being added to it.
  SendMessage(s.view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessage(s.view, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(links.urls, std::vector<std::string>{"http://host.test/b/c.html"});
  SendMessage(s.view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 50));
  SendMessage(s.view, WM_LBUTTONUP, 0, MAKELPARAM(150, 50));
  EXPECT_EQ(links.urls.size(), 1u) << "no link there";
}

TEST_F(ViewWindow, PrintsOnAsManySheetsAsThePageNeeds) {
  if (system("command -v pdfinfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
  Shown s(200, 100);
  s.page->setMarkup("<body style='margin:0'><div style='height:2500px;background:#ff0000'></div></body>", "");
  std::string pdf = std::string(std::getenv("TMPDIR")) + "/page.pdf";
  HDC dc = CreateDC("WINSPOOL", "PDF", nullptr, nullptr);
  ASSERT_TRUE(dc);
  // The sheet height in page pixels, at 96 to the inch. Multiplying before dividing keeps the
  // precision: 6600 device pixels at 600 per inch give 1056.
  int sheetHeight = GetDeviceCaps(dc, VERTRES) * 96 / GetDeviceCaps(dc, LOGPIXELSY);
  DOCINFO di{sizeof(DOCINFO), "Page", pdf.c_str(), nullptr, 0};
  ASSERT_GT(StartDoc(dc, &di), 0);
  int sheets = tomelo::html::printHtml(dc, *s.page);
  // Division rounded up: with sheets of 1056 pixels, (2500 + 1055) / 1056 gives 3.
  EXPECT_EQ(sheets, (2500 + sheetHeight - 1) / sheetHeight);
  EXPECT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  EXPECT_EQ(s.page->viewportWidth(), 200) << "the view keeps its size";
  // The pattern is anchored at both ends, so 3 sheets do not match a count of 13 or 30.
  std::string cmd = "pdfinfo '" + pdf + "' | grep -q '^Pages: *" + std::to_string(sheets) + "$'";
  EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
  // The last sheet: red where the page ends above white.
  std::string png = std::string(std::getenv("TMPDIR")) + "/last";
  // Renders only the last sheet, at a low resolution that is enough for two samples. With
  // -singlefile the output is the given name plus ".png", without a page number.
  cmd = "pdftoppm -r 12 -singlefile -f " + std::to_string(sheets) + " -png '" + pdf + "' '" + png + "'";
  ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
  cairo_surface_t* sheet = cairo_image_surface_create_from_png((png + ".png").c_str());
  ASSERT_EQ(cairo_surface_status(sheet), CAIRO_STATUS_SUCCESS);
  auto at = [&](double fx, double fy) {
    int x = int(fx * cairo_image_surface_get_width(sheet)), y = int(fy * cairo_image_surface_get_height(sheet));
    // The stride counts bytes, so the row is found on the byte pointer before it is read as 32-bit
    // pixels.
    auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(sheet) + y * cairo_image_surface_get_stride(sheet));
    return row[x] & 0xFFFFFF;
  };
  // The share of the last sheet that the page fills. With sheets of 1056 pixels it is (2500 - 2 *
  // 1056) / 1056, about 0.37, so the samples fall at about 0.18 in the red and 0.68 in the white.
  double endsAt = double(2500 - (sheets - 1) * sheetHeight) / sheetHeight;
  EXPECT_EQ(at(0.5, endsAt / 2), 0xFF0000u);
  EXPECT_EQ(at(0.5, (endsAt + 1) / 2), 0xFFFFFFu);
  cairo_surface_destroy(sheet);
  HDC memory = CreateCompatibleDC(nullptr);
  EXPECT_EQ(tomelo::html::printHtml(memory, *s.page), 0) << "not a printing DC";
  DeleteDC(memory);
}
