// The skin's pieces of the gallery: the book styles on a plain background and one button of each kind.
#include "tests/Gallery/SkinPieces.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "Interface/Main/TLGui.h"
#include "Interface/System/Panel/CIconView.h"
#include "Interface/Utils/TBookStyles.h"
#include "Interface/Utils/TLookAndFeelRes.h"
#include "Os/Utils/TGlobalResource.h"
#include "Platform/Win32/Module.h"
#include "Resources/Skins/HiTechIds.h"

// Puts the look pack's book styles, or a set of sample buttons, on a plain background in a popup
// window, then prints the window tree or waits for the window to close. withLook keeps the order:
// the look is loaded, a maker builds the window, the window is destroyed, and the look is freed
// last. Both makers start from hostWithBackground, and styleButton finds by id what
// makeStylesWindow has placed. The loaded pack is shared through gLook and gLookIndex.
void dumpTree(HWND hwnd, int depth);

namespace {

// Non-null while the pack is loaded; loadLook uses it to avoid a second load, and freeLook to skip
// an unload with nothing to unload.
HMODULE gLook = nullptr;
// The pack's place in the resource chain, needed to take it out again; it has a meaning only while
// gLook is set.
long gLookIndex = -1;
constexpr int kGap = 10;
// System styles have negative numbers, and the 100 keeps their ids apart from the base: style -2
// gets 1098, style 0 gets 1100.
constexpr UINT kStyleIdBase = 1000;  // + style + 100: the button of a style

std::string programFolder() {
  char path[4096] = "";
  // readlink writes no terminating zero, so the string below is built from the returned length; a
  // failure falls back to the current folder.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string full(path, size_t(n));
  return full.substr(0, full.rfind('/'));
}

// A plain, opaque background of one colour on which the buttons blend.
class Background : public TWnd {
 public:
  explicit Background(COLORREF colour) : m_colour(colour) { setOpaque(1); }
  void OnDraw(CDC* dc) override {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, m_colour);
  }

 private:
  COLORREF m_colour;
};

// A toolkit window's logical place in its parent, one logical unit a pixel, as the skin's readers place buttons.
void placeLogical(TWnd* window, const CRect& rect) {
  window->setLogicalSpace(rect.Width(), rect.Height());
  window->setLogicalSize(rect.Size());
  window->setLogicalPoint(rect.TopLeft());
}

// Deletes itself once its window is destroyed, so it must be made with new, and its pointer is
// dead after the window closes.
class Host : public CWnd {
 public:
  void PostNcDestroy() override { delete this; }
};

void runUntilClosed(HWND hwnd) {
  MSG msg;
  while (::IsWindow(hwnd) && ::GetMessage(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
}

// A host window with a background child of the given size; the background, or null.
Background* hostWithBackground(const char* title, CSize size, bool show, CWnd** host) {
  // host is set as soon as the host window exists, so when only the background fails the caller
  // still gets a window it can destroy. When the host fails, it stays as the caller set it.
  auto* window = new Host;
  if (!window->CreateEx(0, AfxRegisterWndClass(0), title, WS_POPUP | (show ? WS_VISIBLE : 0), 40, 40, size.cx, size.cy,
                        nullptr, nullptr))
    return nullptr;
  *host = window;
  auto* background = new Background(gallery::kStylesBackground);
  background->setLogicalSpace(size.cx, size.cy);
  background->setLogicalSize(size);
  background->setLogicalPoint(CPoint(0, 0));
  if (!background->Create(nullptr, "background", WS_CHILD | WS_VISIBLE, CRect(CPoint(0, 0), size), window, 1))
    return nullptr;
  return background;
}

}  // namespace

namespace gallery {

// A second call returns true at once, whatever folder it names; an empty folder means the
// program's own.
bool loadLook(const std::string& folder) {
  if (gLook) return true;
  if (!TLGuiStart()) return false;
  // Loaded as data: the pack's resources can be read, and none of its code runs.
  gLook = LoadLibraryEx(((folder.empty() ? programFolder() : folder) + "/Skins/HiTech.plr").c_str(), nullptr,
                        LOAD_LIBRARY_AS_DATAFILE);
  if (!gLook) return false;
  // The count before the add is the index the new library takes: with three in the chain, 0 to 2,
  // it becomes 3.
  gLookIndex = TGlobalResource().GetLibraryCount();
  TGlobalResource().AddLibrary(gLook);
  return TLookAndFeelRes::init(gLook);
}

// The look lets go of the pack first, then the pack leaves the resource chain, and only then is
// the module freed, so that neither is left with a dead handle.
void freeLook() {
  TLookAndFeelRes::exit();
  if (!gLook) return;
  TGlobalResource().RemoveLibrary(gLookIndex);
  FreeLibrary(gLook);
  gLook = nullptr;
}

// Goes over the styles twice: once to measure the window, since its size is needed at creation,
// and once to place a button per style. A missing style gives null before any window is made.
CWnd* makeStylesWindow(bool show) {
  // System styles count down from -1 and book styles up from 0: two of the first and five of the
  // second give -2 to 4.
  const int first = -TBookStyles::gNB_SYSTEM_BOOK_STYLE, last = TBookStyles::gNB_BOOK_STYLE - 1;
  CSize size(kGap, 0);
  for (int n = first; n <= last; ++n) {
    TBookStyle* style = TBookStyles::getBookStyle(n);
    if (!style) return nullptr;
    // Widths of 30 and 50 give 10 + 40 + 60 = 110; heights of 40 and 60 give a window 80 high, the
    // taller one with a gap above and below.
    size.cx += style->getWidth() + kGap;
    size.cy = std::max<int>(size.cy, style->getHeight() + 2 * kGap);
  }
  CWnd* host = nullptr;
  Background* background = hostWithBackground("Gallery: styles", size, show, &host);
  if (!background) return host;
  int x = kGap;
  for (int n = first; n <= last; ++n) {
    TBookStyle* style = TBookStyles::getBookStyle(n);
    auto* button = new CBookIconView(1, short(n));
    const CRect rect(CPoint(x, kGap), CSize(style->getWidth(), style->getHeight()));
    placeLogical(button, rect);
    // A button that cannot be made ends the row; the window is still returned with those before
    // it.
    if (!button->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, background, UINT(kStyleIdBase + 100 + n))) break;
    if (n == kCheckedStyle) button->SetCheck(TRUE);
    x += style->getWidth() + kGap;
  }
  return host;
}

// Goes from the host to its background, id 1, and on to the style's button, with null when either
// is missing. The cast is unchecked, so the window has to come from makeStylesWindow.
CBookIconView* styleButton(CWnd* window, int style) {
  CWnd* background = window ? window->GetDlgItem(1) : nullptr;
  CWnd* button = background ? background->GetDlgItem(int(kStyleIdBase + 100 + style)) : nullptr;
  return static_cast<CBookIconView*>(button);
}

}  // namespace gallery

namespace {

// When a button cannot be made, the window is returned with what it has so far, so the caller can
// still show and destroy it.
CWnd* makeButtonsWindow(bool show) {
  CWnd* host = nullptr;
  Background* background = hostWithBackground("Gallery: buttons", CSize(360, 200), show, &host);
  if (!background) return host;
  // A push button, a toggle, a state-picture button, a latch and a 3D-edged button, in a row.
  struct {
    int kind;
    // Slots left out of the table below are zero by aggregate initialisation.
    WORD images[7];
  } kinds[] = {
      {0, {IDB_HITECH_STICKER_BASE}},
      {1, {IDB_HITECH_STICKER_BASE + 1, 0, 0, 0, IDB_HITECH_HIGHLIGHTER_BASE + 1}},
      {2, {IDB_HITECH_STICKER_BASE + 2, 0, 0, 0, 0, IDB_HITECH_HIGHLIGHTER_BASE + 2}},
      {5, {IDB_HITECH_STICKER_BASE + 3, 0, 0, 0, IDB_HITECH_HIGHLIGHTER_BASE + 3}},
      {0, {IDB_HITECH_STICKER_BASE + 4, 1}},
  };
  int x = kGap;
  UINT id = 40;
  for (const auto& k : kinds) {
    // The same id goes to the button and to its window; the five kinds get 40 to 44.
    auto* button = new CIconView(1, int(id), 0, 0, k.images, nullptr, k.kind);
    const CRect rect(CPoint(x, kGap), CSize(HITECH_FILTER_SIZE, HITECH_FILTER_SIZE));
    placeLogical(button, rect);
    if (!button->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, background, id)) return host;
    x += HITECH_FILTER_SIZE + kGap;
    ++id;
  }
  // The system shelf's holder and a book button.
  const WORD shelf[4] = {0, 0, 120, 60};
  auto* holder = new CShelfIconView(1, 22010, 0, 0, shelf);
  const CRect holderRect(kGap, 60, kGap + 120, 120);
  placeLogical(holder, holderRect);
  if (!holder->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, holderRect, background, 22010)) return host;
  auto* book = new CBookIconView(1, 0);
  TBookStyle* style = TBookStyles::getBookStyle(0);
  // Starts at 150, clear of the holder, whose right edge is at 130.
  const CRect bookRect(CPoint(150, 45), CSize(style->getWidth(), style->getHeight()));
  placeLogical(book, bookRect);
  if (!book->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, bookRect, background, 300)) return host;
  return host;
}

// The look loaded, the piece's window made, then dumped or shown until closed; the look is freed at the end.
int withLook(bool dump, CWnd* (*make)(bool show)) {
  if (!gallery::loadLook()) {
    std::fprintf(stderr, "tomelo-gallery: the look pack Skins/HiTech.plr cannot be read\n");
    return 1;
  }
  CWnd* window = make(!dump);
  // The handle is copied because the Host object deletes itself when the user closes the window;
  // after the loop only the handle may be used.
  const HWND hwnd = window ? window->m_hWnd : nullptr;
  if (hwnd && dump) dumpTree(hwnd, 0);
  if (hwnd && !dump) runUntilClosed(hwnd);
  // IsWindow is false for null and for a window already closed. The window goes before the look
  // its buttons are drawn from.
  if (::IsWindow(hwnd)) ::DestroyWindow(hwnd);
  gallery::freeLook();
  // The result tells whether the window was made, not whether each button in it was.
  return hwnd ? 0 : 1;
}

}  // namespace

int stylesPiece(bool dump) { return withLook(dump, &gallery::makeStylesWindow); }
int buttonsPiece(bool dump) { return withLook(dump, &makeButtonsWindow); }
