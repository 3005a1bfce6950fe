// The view window's procedure: painting through the drawing layer, size, wheel and keys for scrolling, mouse clicks.
#include "Platform/Html/View/HtmlView.h"

#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <vector>

#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/DispatchImpl.h"
#include "Platform/Gui/CommonDialogs.h"
#include "Platform/Gui/Controls.h"
#include "Platform/Gui/Dialog.h"
#include "Platform/Gui/GdiCore.h"
#include "Platform/Gui/Menu.h"
#include "Platform/Gui/Painting.h"
#include "Platform/Gui/PrintDialog.h"
#include "Platform/Html/HtmlObjects.h"
#include "Platform/Html/Markup.h"
#include "Platform/Html/Script/PageScript.h"
#include "Platform/Html/TextStream.h"
#include "Platform/Html/View/DomView.h"
#include "Platform/Html/View/FormSubmit.h"
#include "Platform/Html/View/TextField.h"
#include "Platform/Html/View/ViewDrop.h"
#include "Platform/Html/WebBrowser.h"
#include "Platform/Ole/DragDrop.h"
#include "Platform/Win32/ShellFolders.h"
#include "Platform/Win32/Time.h"
#include "Platform/Win32/Registry.h"
#include "Platform/Win32/Locale.h"

namespace tomelo::html {
namespace {

constexpr int kLine = 20;        // pixels of one arrow-key step
constexpr int kWheelLines = 3;   // lines per wheel notch
// Posted to itself: the browser follows a clicked link once the click is over.
constexpr UINT kFollowLink = WM_USER + 1;
constexpr UINT kLoadImages = WM_USER + 2;

struct View;
void syncScrollBars(View& v);
void syncFrames(View& v);
void placeFrames(View& v);
void scriptFocus(View& v, Element& element, bool focused);
void loadImages(View& v);
View* viewOf(HWND hwnd);
bool clicked(View& v, NodeKey node, int x, int y);
class BrowserEvents;

// The page of a window, and the host it reports to.
struct View final : LayoutHost {
  HWND hwnd = nullptr;
  LayoutHost* outer = nullptr;
  HtmlLayout page;
  std::unique_ptr<DomView> dom;  // goes before the page it feeds
  struct BarState {
    int content = -1, view = -1, pos = -1;
  } bars[2];  // SB_HORZ, SB_VERT as last set
  // The browser object whose pages the view shows, its host, and the sink of its events.
  CComPtr<IWebBrowser2> browser;
  CComPtr<IDocHostUIHandler> browserHost;
  BrowserEvents* events = nullptr;
  DWORD cookie = 0;
  std::deque<LinkClick> links;  // clicked, to be followed
  struct Submission {
    std::string url, target, body;
    bool post = false;
  };
  std::deque<Submission> submissions;  // forms sent, to be followed like links
  std::deque<std::string> images;  // asked for by the layout, to be read through the browser
  bool keyTaken = false;        // the host took the last key down: its characters are not typed
  TextField field;              // the field being typed into
  Ref<Element> hover;           // the element the mouse is over
  bool tracking = false;        // the window core tells us when the mouse leaves
  bool selecting = false;       // the left button is down over text: moving selects
  size_t anchor = 0;            // where the selection began (a position of the body's text stream)
  // Frames: a child view per FRAME or IFRAME of the page; a frame's view knows the view it is in.
  std::vector<HWND> frames;
  View* parentView = nullptr;
  Ref<Element> frameElement;
  CComPtr<IWebBrowser2> shown;  // the browser object (the page's or a frame's) whose document this view shows
  bool dropRegistered = false;  // the window has a drop target (a browser's view only)

  // The view that shows a browser object, this one or the one it is a frame of; null for none.
  View* top() {
    View* v = this;
    while (v->parentView && !v->browser) v = v->parentView;
    return v->browser ? v : nullptr;
  }

  void requestImage(const std::string& url) override {
    if (outer) outer->requestImage(url);
    if (!top()) return;
    images.push_back(url);  // read once the layout that asks is over
    PostMessage(hwnd, kLoadImages, 0, 0);
  }
  // A browser's page reads its sheets through the browser, which keeps them with the page.
  bool styleSheet(const std::string& url, std::string& text) override {
    if (outer && outer->styleSheet(url, text)) return true;
    return top() && LoadPageStyleSheet(top()->browser, url, &text) == S_OK;
  }
  bool elementClicked(NodeKey node, int x, int y) override { return clicked(*this, node, x, y); }
  void linkClicked(const LinkClick& link) override {
    if (outer) outer->linkClicked(link);
    if (!top()) return;
    links.push_back(link);
    PostMessage(hwnd, kFollowLink, 0, 0);
  }
  // The background of the nearest window above the view that paints one.
  bool backdrop(uint32_t* rgb) override {
    for (HWND w = GetParent(hwnd); w; w = GetParent(w)) {
      const auto brush = static_cast<ULONG_PTR>(GetClassLongPtr(w, GCLP_HBRBACKGROUND));
      if (!brush) continue;
      COLORREF colour;
      LOGBRUSH lb{};
      if (brush <= COLOR_MENUBAR + 1) colour = GetSysColor(static_cast<int>(brush) - 1);
      else if (GetObject(reinterpret_cast<HBRUSH>(brush), sizeof lb, &lb)) colour = lb.lbColor;
      else continue;
      *rgb = uint32_t(GetRValue(colour)) << 16 | uint32_t(GetGValue(colour)) << 8 | GetBValue(colour);
      return true;
    }
    return false;
  }
  void invalidate(int left, int top, int right, int bottom) override {
    RECT r{left, top, right, bottom};
    InvalidateRect(hwnd, &r, FALSE);
    if (outer) outer->invalidate(left, top, right, bottom);
  }
  void titleChanged(const std::string& title) override {
    if (outer) outer->titleChanged(title);
  }
  void scrolled(int left, int top) override {
    syncScrollBars(*this);
    placeFrames(*this);
    if (outer) outer->scrolled(left, top);
  }
};

// A window scroll bar: range the content, page the view, thumb the scroll position. Set only when
// something changed, since setting one repaints the window and painting brings the bars in step.
void syncBar(View& v, int bar, int content, int view, int pos) {
  View::BarState& last = v.bars[bar == SB_VERT ? 1 : 0];
  if (last.content == content && last.view == view && last.pos == pos) return;
  last = {content, view, pos};
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(content, 1) - 1, UINT(view), pos, 0};
  SetScrollInfo(v.hwnd, bar, &info, TRUE);
}

void syncScrollBars(View& v) {
  HtmlLayout& p = v.page;
  // Bars shown for an earlier size would keep themselves: content that fills the whole window overflows the
  // smaller view the bars leave. Content that fits the window without bars gets none.
  const LONG style = GetWindowLong(v.hwnd, GWL_STYLE);
  const int wholeWidth = p.viewportWidth() + ((style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0);
  const int wholeHeight = p.viewportHeight() + ((style & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0);
  if (p.contentWidth() <= wholeWidth && p.contentHeight() <= wholeHeight) {
    syncBar(v, SB_VERT, p.contentHeight(), wholeHeight, 0);
    syncBar(v, SB_HORZ, p.contentWidth(), wholeWidth, 0);
    return;
  }
  syncBar(v, SB_VERT, p.contentHeight(), p.viewportHeight(), p.scrollTop());
  syncBar(v, SB_HORZ, p.contentWidth(), p.viewportWidth(), p.scrollLeft());
}

}  // namespace

HRESULT printShownPage(HWND owner, HtmlLayout& page, bool prompt, PrintInsets* insets) {
  const std::string title = page.title();
  tomelo::gui::PrintJob job;
  bool cancelled = false;
  if (!tomelo::gui::BeginPrintJob(owner, title.empty() ? "Page" : title, prompt, &job, &cancelled))
    return cancelled ? OLECMDERR_E_CANCELED : E_FAIL;
  HDC dc = CreateDC("WINSPOOL", "PDF", nullptr, nullptr);
  if (!dc) return E_FAIL;
  DOCINFO info{sizeof(DOCINFO), title.empty() ? "Page" : title.c_str(), job.file.c_str(), nullptr, 0};
  int sheets = StartDoc(dc, &info) > 0 ? printHtml(dc, page, insets) : -1;
  if (sheets > 0) EndDoc(dc);
  else if (sheets == 0) AbortDoc(dc);
  DeleteDC(dc);
  return tomelo::gui::FinishPrintJob(job, sheets > 0) ? S_OK : E_FAIL;
}

namespace {

// The frames of a printed view: each frame's document laid out at its box of the sheet's layout, with the
// pictures it asks for read now (a print may come before the posted reads), and drawn in it where the frame
// has scrolled it, frames inside frames the same way; the views get their sizes back after.
class FramePrint final : public PrintInsets {
 public:
  explicit FramePrint(View& top) : top_(top) {}
  void begin() override { place(top_, 0, 0, RECT{INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2}); }
  void paint(cairo_t* cr) override {
    for (const Placed& p : placed_) {
      if (IsRectEmpty(&p.clip)) continue;
      HtmlLayout& page = p.view->page;
      cairo_save(cr);
      cairo_rectangle(cr, p.clip.left, p.clip.top, p.clip.right - p.clip.left, p.clip.bottom - p.clip.top);
      cairo_clip(cr);
      cairo_translate(cr, p.x - page.scrollLeft(), p.y - page.scrollTop());
      page.paintDocument(cr, page.scrollLeft(), page.scrollTop(), page.viewportWidth(), page.viewportHeight());
      cairo_restore(cr);
    }
  }
  void end() override {
    for (auto p = placed_.rbegin(); p != placed_.rend(); ++p) {
      p->view->page.setViewport(p->width, p->height);
      p->view->page.scrollTo(p->scrollX, p->scrollY);
    }
    placed_.clear();
  }

 private:
  struct Placed {
    View* view;
    int x, y;    // the frame's document origin in the top page's coordinates, before its scroll
    RECT clip;   // where it shows, inside every frame around it
    int width, height, scrollX, scrollY;  // the view's own, given back at the end
  };
  // The frames of `v`, whose document origin lies at x, y of the top page's coordinates and shows inside `clip`.
  void place(View& v, int x, int y, const RECT& clip) {
    for (HWND hwnd : v.frames) {
      View* f = viewOf(hwnd);
      LayoutBox box;
      if (!f || !f->frameElement || !v.dom || !v.dom->boxOf(*f->frameElement, box)) continue;
      const int inset = f->frameElement->is("IFRAME") ? 2 : 0;
      const int width = box.width - 2 * inset, height = box.height - 2 * inset;
      if (width <= 0 || height <= 0) continue;
      Placed p{f, x + box.left + inset, y + box.top + inset, {}, f->page.viewportWidth(), f->page.viewportHeight(),
               f->page.scrollLeft(), f->page.scrollTop()};
      const RECT area{p.x, p.y, p.x + width, p.y + height};
      IntersectRect(&p.clip, &area, &clip);
      f->page.setViewport(width, height);
      f->page.contentHeight();  // laid out: the pictures it shows are asked for
      loadImages(*f);
      placed_.push_back(p);
      place(*f, p.x - f->page.scrollLeft(), p.y - f->page.scrollTop(), p.clip);
    }
  }
  View& top_;
  std::vector<Placed> placed_;
};

// A text size for the view and the frames inside it.
void applyZoom(View& v, int level) {
  v.page.setZoom(level);
  for (HWND f : v.frames)
    if (View* frame = viewOf(f)) applyZoom(*frame, level);
  placeFrames(v);
}

// Shows a live document (or nothing) in the view; it prints where the view prints.
void showDocument(View& v, Document* document) {
  v.field.blur();
  v.selecting = false;
  v.hover = Ref<Element>();
  v.dom.reset();
  if (document) {
    v.dom = std::make_unique<DomView>(v.page, *document);
    View* self = &v;
    v.dom->printer = [self](bool prompt) {
      self->page.contentHeight();
      loadImages(*self);
      FramePrint frames(*self);
      const HRESULT hr = printShownPage(self->hwnd, self->page, prompt, &frames);
      placeFrames(*self);
      return hr;
    };
    v.dom->zoomer = [self](int level) { applyZoom(*self, level); };
    v.dom->focuser = [self](Element& element, bool focused) { scriptFocus(*self, element, focused); };
  }
  InvalidateRect(v.hwnd, nullptr, FALSE);
  syncFrames(v);
}

void showBrowserDocument(View& v) {
  CComPtr<IDispatch> d;
  if (v.browser) v.browser->get_Document(&d);
  showDocument(v, d ? documentOf(d) : nullptr);
  CComVariant zoom;
  if (v.browser && v.browser->ExecWB(OLECMDID_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, nullptr, &zoom) == S_OK && zoom.vt == VT_I4)
    applyZoom(v, int(zoom.lVal));
}

// The frames of a page: one child view per FRAME or IFRAME showing the document of the frame's window (the
// browser object loaded it), over the frame's box; frames inside frames the same way.
void syncFrames(View& v) {
  struct Frame {
    Ref<Element> element;
    CComPtr<IWebBrowser2> browser;
    Document* document;
  };
  std::vector<Frame> wanted;
  if (v.dom && v.shown) {
    for (Node* n : v.dom->document().allElements()) {
      Element* e = n->asElement();
      if (!e || !(e->is("FRAME") || e->is("IFRAME"))) continue;
      CComPtr<IWebBrowser2> frame;
      if (FAILED(GetFrameBrowser(v.shown, long(wanted.size()), &frame))) break;
      CComPtr<IDispatch> inner;
      frame->get_Document(&inner);
      wanted.push_back({Ref<Element>(e), frame, inner ? documentOf(inner) : nullptr});
    }
  }
  while (v.frames.size() > wanted.size()) {
    DestroyWindow(v.frames.back());
    v.frames.pop_back();
  }
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (i == v.frames.size()) v.frames.push_back(createHtmlView(v.hwnd, 0, 0, 0, 0, UINT(100 + i)));
    View* f = viewOf(v.frames[i]);
    if (!f) continue;
    f->parentView = &v;
    f->frameElement = wanted[i].element;
    if (f->shown.p != wanted[i].browser.p) {
      f->shown = wanted[i].browser;
      SetBrowserWindow(f->shown, f->hwnd);
    }
    f->page.setZoom(v.page.zoom());
    if (!f->dom || &f->dom->document() != wanted[i].document) showDocument(*f, wanted[i].document);
    syncFrames(*f);
  }
  placeFrames(v);
}

// Frame views over their frames' boxes (an IFRAME inside its border), where the page has scrolled them.
void placeFrames(View& v) {
  for (HWND hwnd : v.frames) {
    View* f = viewOf(hwnd);
    LayoutBox box;
    if (!f || !f->frameElement || !v.dom || !v.dom->boxOf(*f->frameElement, box)) {
      if (IsWindowVisible(hwnd)) ShowWindow(hwnd, SW_HIDE);
      continue;
    }
    int inset = f->frameElement->is("IFRAME") ? 2 : 0;
    RECT want{box.left + inset - v.page.scrollLeft(), box.top + inset - v.page.scrollTop(), 0, 0};
    want.right = want.left + std::max(0, box.width - 2 * inset);
    want.bottom = want.top + std::max(0, box.height - 2 * inset);
    RECT now;
    GetWindowRect(hwnd, &now);
    MapWindowPoints(nullptr, v.hwnd, reinterpret_cast<POINT*>(&now), 2);
    if (!EqualRect(&now, &want))
      MoveWindow(hwnd, want.left, want.top, want.right - want.left, want.bottom - want.top, TRUE);
    if (!IsWindowVisible(hwnd)) ShowWindow(hwnd, SW_SHOWNA);
  }
}

// Follows the browser a view shows: a new top document is shown when the browser has moved to it.
class BrowserEvents final : public com::WithoutTypeInfo<IDispatch> {
 public:
  explicit BrowserEvents(View* view) : view_(view) {}
  void detach() { view_ = nullptr; }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != DIID_DWebBrowserEvents2) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG r = --refs_;
    if (!r) delete this;
    return r;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    // A document of the page or of one of its frames is complete: the frames show what their windows hold.
    if (view_ && id == DISPID_DOCUMENTCOMPLETE) {
      syncFrames(*view_);
      return S_OK;
    }
    // NavigateComplete2 (browser, URL): arguments come last first.
    if (!view_ || id != DISPID_NAVIGATECOMPLETE2 || !params || params->cArgs < 2) return S_OK;
    const VARIANT& who = params->rgvarg[params->cArgs - 1];
    if (who.vt != VT_DISPATCH || !sameObject(who.pdispVal, view_->browser)) return S_OK;  // a frame moved
    showBrowserDocument(*view_);
    return S_OK;
  }

 private:
  static bool sameObject(IUnknown* a, IUnknown* b) {
    CComPtr<IUnknown> ua, ub;
    if (!a || !b || FAILED(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ua))) ||
        FAILED(b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ub))))
      return false;
    return ua.p == ub.p;
  }
  View* view_;
  ULONG refs_ = 1;
};

// The browser object whose page the view showed no longer has its window here.
void forgetShown(View& v) {
  HWND window = nullptr;
  CComQIPtr<IOleWindow> ole(v.shown.p);
  if (ole && ole->GetWindow(&window) == S_OK && window == v.hwnd) SetBrowserWindow(v.shown, nullptr);
  v.shown.Release();
}

void revokeDropTarget(View& v) {
  if (v.dropRegistered) RevokeDragDrop(v.hwnd);
  v.dropRegistered = false;
}

// A browser that registers as a drop target takes drops on its view through the target its host gives back
// for the view's own, else through the view's own.
void registerDropTarget(View& v) {
  revokeDropTarget(v);
  VARIANT_BOOL on = VARIANT_FALSE;
  if (!v.browser || FAILED(v.browser->get_RegisterAsDropTarget(&on)) || !on) return;
  CComPtr<IDropTarget> own, given;
  if (FAILED(CreateHtmlViewDropTarget(v.hwnd, &own))) return;
  if (!v.browserHost || v.browserHost->GetDropTarget(own, &given) != S_OK || !given) given = own;
  v.dropRegistered = RegisterDragDrop(v.hwnd, given) == S_OK;
}

void releaseBrowser(View& v) {
  if (v.events) {
    CComQIPtr<IConnectionPointContainer> container(v.browser.p);
    CComPtr<IConnectionPoint> point;
    if (container && SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point))) point->Unadvise(v.cookie);
    v.events->detach();
    v.events->Release();
    v.events = nullptr;
  }
  revokeDropTarget(v);
  v.browser.Release();
  v.browserHost.Release();
  forgetShown(v);
  v.links.clear();
}

void followLinks(View& v) {
  while (!v.links.empty() && v.top()) {
    LinkClick link = std::move(v.links.front());
    v.links.pop_front();
    // A link without a target opens where it is: in the page, or in the frame that shows it.
    CComPtr<IWebBrowser2> browser = link.target.empty() && v.shown ? v.shown : v.top()->browser;
    CComBSTR url(com::toUtf16(link.url).c_str()), target(com::toUtf16(link.target).c_str());
    NavigateFromUser(browser, url, target);  // the navigation may let go of the view's browser: ours is held
  }
  while (!v.submissions.empty() && v.top()) {
    View::Submission sent = std::move(v.submissions.front());
    v.submissions.pop_front();
    CComPtr<IWebBrowser2> browser = sent.target.empty() && v.shown ? v.shown : v.top()->browser;
    CComBSTR url(com::toUtf16(sent.url).c_str()), target(com::toUtf16(sent.target).c_str());
    if (!sent.post) {
      NavigateFromUser(browser, url, target);
      continue;
    }
    CComVariant body;
    body.vt = VT_ARRAY | VT_UI1;
    body.parray = SafeArrayCreateVector(VT_UI1, 0, ULONG(sent.body.size()));
    void* bytes = nullptr;
    if (body.parray && SUCCEEDED(SafeArrayAccessData(body.parray, &bytes))) {
      std::copy(sent.body.begin(), sent.body.end(), static_cast<char*>(bytes));
      SafeArrayUnaccessData(body.parray);
    }
    CComBSTR headers(u"Content-Type: application/x-www-form-urlencoded\r\n");
    NavigateFromUser(browser, url, target, &body, headers);
  }
}

// The pictures of a browser's page, read through the browser, which then tells their IMG elements.
void loadImages(View& v) {
  while (!v.images.empty() && v.top()) {
    std::string url = std::move(v.images.front());
    v.images.pop_front();
    CComPtr<IWebBrowser2> browser = v.top()->browser;
    LoadPageImage(browser, url, [&](const std::string& bytes) { v.page.setImage(url, bytes.data(), bytes.size()); });
  }
}

// The kind of menu a point asks for, and the element there, for the host's ShowContextMenu.
DWORD menuKindAt(View& v, int x, int y, CComPtr<IDispatch>& object) {
  Element* e = v.dom ? v.dom->elementOf(v.page.elementFromPoint(x, y)) : nullptr;
  if (!e) return CONTEXT_MENU_DEFAULT;
  CComPtr<IHTMLElement> element;
  if (SUCCEEDED(getElementObject(*e, &element))) object = element.p;
  for (Element* p = e; p; p = p->parentElement()) {
    if (p->is("A") && p->hasAttribute("href")) return CONTEXT_MENU_ANCHOR;
  }
  if (e->is("IMG")) return CONTEXT_MENU_IMAGE;
  if (e->is("INPUT") || e->is("TEXTAREA") || e->is("SELECT") || e->is("BUTTON")) return CONTEXT_MENU_CONTROL;
  if (e->is("TABLE") || e->is("TD") || e->is("TH") || e->is("TR")) return CONTEXT_MENU_TABLE;
  return CONTEXT_MENU_DEFAULT;
}

// True when the browser's host showed (or suppressed) the menu itself.
bool hostContextMenu(View& v, LPARAM lParam) {
  View* top = v.top();
  if (!top || !top->browserHost) return false;
  POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  POINT client = screen;
  if (lParam == -1) {  // from the keyboard: the view's corner
    client = POINT{0, 0};
    screen = client;
    ClientToScreen(v.hwnd, &screen);
  } else {
    ScreenToClient(v.hwnd, &client);
  }
  CComPtr<IDispatch> object;
  DWORD kind = menuKindAt(v, client.x, client.y, object);
  CComPtr<IDocHostUIHandler> host = top->browserHost;
  return host->ShowContextMenu(kind, &screen, nullptr, object) == S_OK;
}

// A key the host already declined before it was dispatched (the control's TranslateAccelerator): it is
// not offered twice.
thread_local MSG tDeclinedKey{};

// The host sees keys before the view does; S_OK keeps them from the page.
bool hostTakesKey(View& v, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CHAR || message == WM_SYSCHAR) {
    if (v.keyTaken) return true;
  } else if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
    v.keyTaken = false;
  }
  MSG declined = tDeclinedKey;
  tDeclinedKey = MSG{};
  if (declined.hwnd == v.hwnd && declined.message == message && declined.wParam == wParam && declined.lParam == lParam)
    return false;
  View* top = v.top();
  if (!top || !top->browserHost) return false;
  DWORD pos = GetMessagePos();
  MSG msg{v.hwnd, message, wParam, lParam, GetMessageTime(), POINT{GET_X_LPARAM(pos), GET_Y_LPARAM(pos)}};
  CComPtr<IDocHostUIHandler> host = top->browserHost;
  bool taken = host->TranslateAccelerator(&msg, nullptr, 0) == S_OK;
  if (taken && (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)) v.keyTaken = true;
  return taken;
}

View* viewOf(HWND hwnd) {
  ATOM atom = registerHtmlViewClass();
  if (!hwnd || GetClassLongPtr(hwnd, GCW_ATOM) != atom) return nullptr;
  return reinterpret_cast<View*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
}

void onKey(View& v, WPARAM key) {
  HtmlLayout& p = v.page;
  int pageStep = std::max(kLine, p.viewportHeight() - kLine);
  bool shift = GetKeyState(VK_SHIFT) < 0;
  switch (key) {
    case VK_DOWN: p.scrollBy(0, kLine); break;
    case VK_UP: p.scrollBy(0, -kLine); break;
    case VK_RIGHT: p.scrollBy(kLine, 0); break;
    case VK_LEFT: p.scrollBy(-kLine, 0); break;
    case VK_NEXT: p.scrollBy(0, pageStep); break;
    case VK_PRIOR: p.scrollBy(0, -pageStep); break;
    case VK_SPACE: p.scrollBy(0, shift ? -pageStep : pageStep); break;
    case VK_HOME: p.scrollTo(p.scrollLeft(), 0); break;
    case VK_END: p.scrollTo(p.scrollLeft(), p.contentHeight()); break;
    default: break;
  }
}

// The scroll-bar messages: lines, pages, the thumb, the ends.
void onScroll(View& v, bool vertical, WPARAM wParam) {
  HtmlLayout& p = v.page;
  int pos = vertical ? p.scrollTop() : p.scrollLeft();
  int view = vertical ? p.viewportHeight() : p.viewportWidth();
  int end = vertical ? p.contentHeight() : p.contentWidth();
  int step = std::max(kLine, view - kLine);
  switch (LOWORD(wParam)) {
    case SB_LINEUP: pos -= kLine; break;
    case SB_LINEDOWN: pos += kLine; break;
    case SB_PAGEUP: pos -= step; break;
    case SB_PAGEDOWN: pos += step; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = HIWORD(wParam); break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = end; break;
    default: return;
  }
  if (vertical) p.scrollTo(p.scrollLeft(), pos);
  else p.scrollTo(pos, p.scrollTop());
}

// ---- The page's events for its scripts, and the field being typed into ----

void modifiers(EventInit& e) {
  e.altKey = GetKeyState(VK_MENU) < 0;
  e.ctrlKey = GetKeyState(VK_CONTROL) < 0;
  e.shiftKey = GetKeyState(VK_SHIFT) < 0;
}

Element* elementAt(View& v, int x, int y) { return v.dom ? v.dom->elementOf(v.page.elementFromPoint(x, y)) : nullptr; }

CComPtr<IHTMLElement> objectOf(Element* e) {
  CComPtr<IHTMLElement> object;
  if (e) getElementObject(*e, &object);
  return object;
}

// Fires an event of the shown document at target; false when a handler cancelled its default action.
bool fire(View& v, Element* target, const EventInit& e) {
  if (!v.dom) return true;
  Ref<Element> keep(target);
  Ref<Document> document(&v.dom->document());  // a handler may navigate away from it
  return firePageEvent(*document, target, e);
}

// A mouse event at a point of the client area, at the element there.
bool fireMouse(View& v, const char16_t* type, int x, int y, long button, Element* target) {
  EventInit e;
  e.type = type;
  e.button = button;
  e.clientX = x;
  e.clientY = y;
  POINT screen{x, y};
  ClientToScreen(v.hwnd, &screen);
  e.screenX = screen.x;
  e.screenY = screen.y;
  LayoutBox box;
  if (target && v.dom && v.dom->boxOf(*target, box)) {
    e.offsetX = x + v.page.scrollLeft() - box.left;
    e.offsetY = y + v.page.scrollTop() - box.top;
  }
  modifiers(e);
  return fire(v, target, e);
}

void showCaret(View& v) {
  if (v.dom) v.dom->setCaret(v.field.element(), v.field.caret());
}

// The focus goes to a field that takes typing, or to none; the one left reports its change first. A
// focus a script gave (focus()) the element hears from the script itself.
void moveFocus(View& v, Element* to, bool tellNew = true) {
  if (to && !TextField::editable(*to)) to = nullptr;
  Ref<Element> from(v.field.element());
  if (from.get() == to) return;
  if (from) {
    bool changed = v.field.changed();
    v.field.blur();
    showCaret(v);
    if (changed) fire(v, from.get(), EventInit{u"change"});
    fire(v, from.get(), EventInit{u"blur"});
  }
  if (to) {
    v.field.focus(*to);
    showCaret(v);
    if (tellNew) fire(v, to, EventInit{u"focus"});
  }
}

// focus() and blur() of the page's scripts.
void scriptFocus(View& v, Element& element, bool focused) {
  if (focused) {
    // A field a script focuses takes the keys, as the browser gives them to it: its view takes the keyboard
    // when its window is the active one (a sticker's editor opened by a double click the page did not take
    // the keyboard for), and never from another program's or another top-level window.
    HWND root = GetAncestor(v.hwnd, GA_ROOT);
    if (TextField::editable(element) && GetFocus() != v.hwnd && root && GetActiveWindow() == root) SetFocus(v.hwnd);
    moveFocus(v, &element, false);
    return;
  }
  if (v.field.element() != &element) return;
  Ref<Element> keep(&element);
  bool changed = v.field.changed();
  v.field.blur();
  showCaret(v);
  if (changed) fire(v, &element, EventInit{u"change"});
}

// A check box or radio button of a live document keeps its state in the document, where scripts read it
// and where the next layout finds it.
bool toggleInDocument(View& v, Element& e) {
  if (!e.is("INPUT")) return false;
  std::string type = e.attributeOr("type");
  for (char& c : type) c = char(tolower(static_cast<unsigned char>(c)));
  if (type != "checkbox" && type != "radio") return false;
  if (e.hasAttribute("disabled")) return true;
  if (type == "checkbox") {
    if (e.hasAttribute("checked")) e.removeAttribute("checked");
    else e.setAttribute("checked", "");
  } else if (!e.hasAttribute("checked")) {
    std::string name = e.attributeOr("name");
    for (Node* n : v.dom->document().allElements())
      if (Element* other = n->asElement(); other && other != &e && other->is("INPUT") && other->hasAttribute("checked") &&
                                           other->attributeOr("name") == name && !name.empty())
        other->removeAttribute("checked");
    e.setAttribute("checked", "");
  }
  fire(v, &e, EventInit{u"change"});
  return true;
}

// A SELECT of one line drops its options down as a popup list under it; the option chosen becomes the
// document's selected one, and change tells the page. True when the click was the list's.
bool dropDown(View& v, Element& select) {
  if (!select.is("SELECT") || select.hasAttribute("multiple") || std::atoi(select.attributeOr("size").c_str()) > 1)
    return false;
  if (select.hasAttribute("disabled")) return true;
  std::vector<Element*> options;
  optionsOf(select, options);
  if (options.empty()) return true;
  size_t current = 0;
  for (size_t i = 0; i < options.size(); ++i)
    if (options[i]->hasAttribute("selected")) current = i;
  HMENU menu = CreatePopupMenu();
  for (size_t i = 0; i < options.size(); ++i) {
    UINT flags = MF_STRING | (i == current ? MF_CHECKED : 0) | (options[i]->hasAttribute("disabled") ? MF_GRAYED : 0);
    AppendMenu(menu, flags, i + 1, innerText(*options[i]).c_str());
  }
  LayoutBox box;
  v.dom->boxOf(select, box);
  POINT under{box.left - v.page.scrollLeft(), box.top + box.height - v.page.scrollTop()};
  ClientToScreen(v.hwnd, &under);
  Ref<Element> keep(&select);
  std::vector<Ref<Element>> held(options.begin(), options.end());  // the page's scripts run meanwhile
  UINT chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, under.x, under.y, 0, v.hwnd, nullptr);
  DestroyMenu(menu);
  if (!chosen || chosen - 1 == current || chosen > held.size()) return true;
  for (size_t i = 0; i < held.size(); ++i) {
    if (i == chosen - 1) held[i]->setAttribute("selected", "");
    else held[i]->removeAttribute("selected");
  }
  fire(v, &select, EventInit{u"change"});
  return true;
}

// A form is sent unless its submit handler keeps it: to its action (the page itself without one), the
// fields in the query for GET, in the body for POST; the browser goes there once the click is over.
void submitForm(View& v, Element& form, const Element* submitter, int x = 0, int y = 0) {
  Ref<Element> keep(&form);
  if (!fire(v, &form, EventInit{u"submit"}) || !v.dom || !v.top()) return;
  FormSubmission s = formSubmission(form, submitter, x, y);
  View::Submission sent;
  sent.url = v.page.resolve(s.action.empty() ? v.dom->document().url() : s.action);
  sent.target = s.target;
  sent.post = s.post;
  if (s.post) {
    sent.body = s.data;
  } else {
    sent.url = sent.url.substr(0, sent.url.find_first_of("?#")) + "?" + s.data;
  }
  v.submissions.push_back(std::move(sent));
  PostMessage(v.hwnd, kFollowLink, 0, 0);
}

// A click (press and release on one element; document coordinates): focus, the click event, the default
// action of fields. True when nothing more is to happen (no link followed, no field toggled by the page).
bool clicked(View& v, NodeKey node, int x, int y) {
  bool taken = v.outer && v.outer->elementClicked(node, x, y);
  Ref<Element> e(v.dom ? v.dom->elementOf(node) : nullptr);
  if (!e) return taken;
  moveFocus(v, e.get());
  // A click in a one-line field puts the caret where it fell (the text starts 2 pixels into the box).
  if (v.field.element() == e.get() && e->is("INPUT")) {
    int textLeft = v.page.contentLeft(node) + 2;
    v.field.placeCaret(x - textLeft, [&](const std::string& text) { return v.page.textWidthIn(node, text); });
    showCaret(v);
  }
  if (!fireMouse(v, u"click", x - v.page.scrollLeft(), y - v.page.scrollTop(), 0, e.get())) return true;
  if (taken || !v.dom) return taken;
  if (isSubmitButton(*e) && !e->hasAttribute("disabled")) {
    LayoutBox box;
    if (v.dom) v.dom->boxOf(*e, box);
    if (Element* form = formOf(*e)) submitForm(v, *form, e.get(), x - box.left, y - box.top);
    return true;
  }
  Element* select = e.get();
  while (select && (select->is("OPTION") || select->is("OPTGROUP"))) select = select->parentElement();
  return (select && dropDown(v, *select)) || toggleInDocument(v, *e);
}

// Pressing starts a selection of the page's text (none until the mouse moves); moving with the button
// down takes it to the point, as the document's selection.
void startSelection(View& v, int x, int y) {
  v.selecting = false;
  if (!v.dom || v.field.element()) return;
  if (Element* e = elementAt(v, x, y); e && TextField::editable(*e)) return;  // a field takes the click
  size_t at = 0;
  if (!v.dom->streamPositionAt(x, y, at)) return;
  setDocumentSelection(v.dom->document(), false, 0, 0);
  v.selecting = true;
  v.anchor = at;
}

void extendSelection(View& v, int x, int y) {
  size_t at = 0;
  if (!v.selecting || !v.dom || !v.dom->streamPositionAt(x, y, at)) return;
  v.dom->scrollToSelection = false;  // the mouse is where the user looks
  setDocumentSelection(v.dom->document(), at != v.anchor, v.anchor, at);
  v.dom->scrollToSelection = true;
}

// A double click selects the word under it: the letters and digits around the point.
void selectWord(View& v, int x, int y) {
  size_t at = 0;
  if (!v.dom || v.field.element() || !v.dom->streamPositionAt(x, y, at)) return;
  Element* body = v.dom->document().body();
  if (!body) return;
  TextStream stream(*body);
  auto inWord = [&](size_t i) {
    char32_t c = stream.at(i);
    return c != TextStream::kBreak && (c >= 0x80 ? c != 0xA0 : (std::isalnum(int(c)) || c == '_' || c == '\''));
  };
  size_t from = std::min(at, stream.size()), to = from;
  if (to < stream.size() && !inWord(to) && from > 0 && inWord(from - 1)) --from, --to;  // just after a word
  while (from > 0 && inWord(from - 1)) --from;
  while (to < stream.size() && inWord(to)) ++to;
  if (to == from) return;
  v.selecting = false;
  v.dom->scrollToSelection = false;
  setDocumentSelection(v.dom->document(), true, from, to);
  v.dom->scrollToSelection = true;
}

// The mouse left the view: nothing is under it any more.
void onMouseLeave(View& v) {
  v.tracking = false;
  v.page.mouseLeave();
  Ref<Element> before = v.hover;
  v.hover = Ref<Element>();
  if (!before) return;
  CComPtr<IHTMLElement> from = objectOf(before.get());
  EventInit out{u"mouseout"};
  out.fromElement = from;
  fire(v, before.get(), out);
}

void onMouseMove(View& v, int x, int y) {
  if (!v.tracking) {
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, v.hwnd, 0};
    v.tracking = TrackMouseEvent(&track) != FALSE;
  }
  v.page.mouseMove(x, y);
  if (!v.dom) return;
  if (GetCapture() == v.hwnd) extendSelection(v, x, y);
  Ref<Element> now(elementAt(v, x, y));
  if (now.get() != v.hover.get()) {
    Ref<Element> before = v.hover;
    v.hover = now;
    CComPtr<IHTMLElement> from = objectOf(before.get()), to = objectOf(now.get());
    EventInit out{u"mouseout"}, over{u"mouseover"};
    out.fromElement = over.fromElement = from;
    out.toElement = over.toElement = to;
    out.clientX = over.clientX = x;
    out.clientY = over.clientY = y;
    if (before) fire(v, before.get(), out);
    if (now) fire(v, now.get(), over);
  }
  if (now) fireMouse(v, u"mousemove", x, y, 0, now.get());
}

// The element keys go to: the field being typed into, else the body.
Element* keyTarget(View& v) {
  if (v.field.element()) return v.field.element();
  return v.dom ? v.dom->document().body() : nullptr;
}

bool fireKey(View& v, const char16_t* type, WPARAM code) {
  EventInit e;
  e.type = type;
  e.keyCode = long(code);
  modifiers(e);
  return fire(v, keyTarget(v), e);
}

void onKeyDown(View& v, WPARAM key) {
  if (!fireKey(v, u"keydown", key)) {
    v.keyTaken = true;  // a cancelled key types nothing
    return;
  }
  if (!v.field.element()) return onKey(v, key);
  if (v.field.key(unsigned(key))) return showCaret(v);
  if (key == VK_PRIOR || key == VK_NEXT) onKey(v, key);  // other keys belong to the field
}

void onChar(View& v, WPARAM c) {
  if (!fireKey(v, u"keypress", c)) return;
  if (v.field.character(char32_t(c))) return showCaret(v);
  // Enter in a one-line field sends its form.
  Element* field = v.field.element();
  if (c == '\r' && field && field->is("INPUT"))
    if (Element* form = formOf(*field)) submitForm(v, *form, nullptr);
}

// The view under a point of the screen that shows part of v's page: one of its frames, else v itself.
View& dropViewAt(View& v, POINT screen) {
  HWND under = WindowFromPoint(screen);
  View* frame = under && IsChild(v.hwnd, under) ? viewOf(under) : nullptr;
  return frame ? *frame : v;
}

// The field that takes typing under a point of the screen, in v's page or a frame's; its view in `in`.
Element* dropFieldAt(View& v, POINT screen, View** in, POINT* client) {
  View& at = dropViewAt(v, screen);
  *client = screen;
  ScreenToClient(at.hwnd, client);
  Element* e = elementAt(at, client->x, client->y);
  *in = &at;
  return e && TextField::editable(*e) ? e : nullptr;
}

// Dropped text goes in as if typed where the point fell; a one-line field takes it without line breaks.
// False when there is no field there or it took nothing.
bool dropText(View& v, POINT screen, const std::string& text) {
  View* in = nullptr;
  POINT client{};
  Ref<Element> field(dropFieldAt(v, screen, &in, &client));
  if (!field) return false;
  std::string typed;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n' && field->is("INPUT")) continue;
    typed += c;
  }
  SetFocus(in->hwnd);
  moveFocus(*in, field.get());
  if (in->field.element() != field.get()) return false;
  if (field->is("INPUT") && in->dom) {
    const NodeKey node = in->dom->keyOf(*field);
    int textLeft = in->page.contentLeft(node) + 2;
    in->field.placeCaret(client.x + in->page.scrollLeft() - textLeft,
                         [&](const std::string& shown) { return in->page.textWidthIn(node, shown); });
  }
  const std::string before = in->field.value();
  in->field.insert(typed);
  showCaret(*in);
  return in->field.value() != before;  // a full field took nothing
}

LRESULT CALLBACK viewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  View* v = reinterpret_cast<View*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE: {
      v = new View;
      v->hwnd = hwnd;
      v->page.setHost(v);
      SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(v));
      break;
    }
    case WM_NCDESTROY:
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      if (v) releaseBrowser(*v);
      delete v;
      return DefWindowProc(hwnd, message, wParam, lParam);
    default: break;
  }
  if (!v) return DefWindowProc(hwnd, message, wParam, lParam);
  if (message == BrowserDropTargetMessage()) {
    registerDropTarget(*v);
    return 0;
  }
  switch (message) {
    case WM_SIZE:
      v->page.setViewport(LOWORD(lParam), HIWORD(lParam));
      syncScrollBars(*v);
      placeFrames(*v);
      return 0;
    case WM_ERASEBKGND: return 1;  // the page paints every pixel
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) paintHtml(dc, v->page, ps.rcPaint);
      EndPaint(hwnd, &ps);
      syncScrollBars(*v);  // the page may have been laid out anew for this paint
      placeFrames(*v);
      return 0;
    }
    case WM_MOUSEMOVE: onMouseMove(*v, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_MOUSELEAVE: onMouseLeave(*v); return 0;
    case WM_LBUTTONDOWN: {
      int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      SetFocus(hwnd);
      SetCapture(hwnd);
      if (fireMouse(*v, u"mousedown", x, y, 1, elementAt(*v, x, y))) {
        v->page.mouseDown(x, y);
        startSelection(*v, x, y);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      ReleaseCapture();
      v->selecting = false;
      fireMouse(*v, u"mouseup", x, y, 1, elementAt(*v, x, y));
      v->page.mouseUp(x, y);
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      SetCapture(hwnd);
      if (fireMouse(*v, u"dblclick", x, y, 0, elementAt(*v, x, y))) selectWord(*v, x, y);
      return 0;
    }
    case WM_RBUTTONDOWN: {
      int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      fireMouse(*v, u"mousedown", x, y, 2, elementAt(*v, x, y));
      return 0;
    }
    case WM_MOUSEWHEEL:
      v->page.scrollBy(0, -GET_WHEEL_DELTA_WPARAM(wParam) * kWheelLines * kLine / WHEEL_DELTA);
      return 0;
    case WM_KEYDOWN:
      if (!hostTakesKey(*v, message, wParam, lParam)) onKeyDown(*v, wParam);
      return 0;
    case WM_CHAR:
      if (!hostTakesKey(*v, message, wParam, lParam)) onChar(*v, wParam);
      return 0;
    case WM_KEYUP:
      if (!hostTakesKey(*v, message, wParam, lParam)) fireKey(*v, u"keyup", wParam);
      return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      if (hostTakesKey(*v, message, wParam, lParam)) return 0;
      break;
    case WM_RBUTTONUP: {
      POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      fireMouse(*v, u"mouseup", screen.x, screen.y, 2, elementAt(*v, screen.x, screen.y));
      ClientToScreen(hwnd, &screen);
      SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(screen.x, screen.y));
      return 0;
    }
    case WM_CONTEXTMENU:
      if (hostContextMenu(*v, lParam)) return 0;
      break;
    case kFollowLink: followLinks(*v); return 0;
    case kLoadImages: loadImages(*v); return 0;
    case WM_VSCROLL: onScroll(*v, true, wParam); return 0;
    case WM_HSCROLL: onScroll(*v, false, wParam); return 0;
    case WM_KILLFOCUS:
      // The keys go elsewhere: the field the user left reports its change and hears blur.
      moveFocus(*v, nullptr);
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) {
        SetCursor(LoadCursor(nullptr, v->page.cursor() == "pointer" ? IDC_HAND : IDC_ARROW));
        return TRUE;
      }
      break;
    default: break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

ATOM registerHtmlViewClass() {
  static ATOM atom = [] {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = viewProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kHtmlViewClassName;
    return RegisterClass(&wc);
  }();
  return atom;
}

HWND createHtmlView(HWND parent, int x, int y, int width, int height, UINT id) {
  if (!registerHtmlViewClass()) return nullptr;
  return CreateWindowEx(0, kHtmlViewClassName, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, x, y, width, height, parent,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
}

void declineHtmlViewKey(const MSG& msg) { tDeclinedKey = msg; }

HtmlLayout* htmlViewLayout(HWND view) {
  View* v = viewOf(view);
  return v ? &v->page : nullptr;
}

void setHtmlViewHost(HWND view, LayoutHost* host) {
  if (View* v = viewOf(view)) v->outer = host;
}

void setHtmlViewDocument(HWND view, Document* document) {
  View* v = viewOf(view);
  if (!v) return;
  releaseBrowser(*v);
  showDocument(*v, document);
}

IWebBrowser2* htmlViewBrowser(HWND view) {
  View* v = viewOf(view);
  return v ? v->browser.p : nullptr;
}

void setHtmlViewBrowser(HWND view, IWebBrowser2* browser) {
  View* v = viewOf(view);
  if (!v) return;
  releaseBrowser(*v);
  v->browser = browser;
  v->shown = browser;
  if (browser) {
    SetBrowserWindow(browser, view);
    GetBrowserHost(browser, &v->browserHost);
    registerDropTarget(*v);
    CComQIPtr<IConnectionPointContainer> container(browser);
    CComPtr<IConnectionPoint> point;
    if (container && SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point))) {
      v->events = new BrowserEvents(v);
      if (FAILED(point->Advise(v->events, &v->cookie))) {
        v->events->Release();
        v->events = nullptr;
      }
    }
  }
  showBrowserDocument(*v);
}

bool htmlViewFieldAt(HWND view, POINT screen) {
  View* v = viewOf(view);
  View* in = nullptr;
  POINT client{};
  return v && dropFieldAt(*v, screen, &in, &client);
}

bool dropTextIntoHtmlView(HWND view, POINT screen, const std::string& text) {
  View* v = viewOf(view);
  return v && dropText(*v, screen, text);
}

void paintHtml(HDC hdc, HtmlLayout& page, const RECT& area) {
  using namespace tomelo::gdi;
  GdiLock lock = lockGdi();
  Dc* dc = findDc(hdc);
  if (!dc) return;
  cairo_surface_t* target = targetSurface(*dc);
  if (!target) return;
  Access access(*dc, true);
  cairo_region_t* clip = effectiveClip(*dc);
  cairo_t* cr = deviceCairo(*dc, clip);
  cairo_region_destroy(clip);
  page.paint(cr, area.left, area.top, area.right, area.bottom);
  cairo_destroy(cr);
  cairo_surface_mark_dirty(target);
}

SheetSetup readSheetSetup() {
  SheetSetup setup;
  EnsurePageSetupKey();
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kPageSetupKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return setup;
  auto text = [key](const char* name, std::string& out) {
    char value[1024] = "";
    DWORD size = sizeof value - 1, type = 0;
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(value), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
      return false;
    value[std::min<DWORD>(size, sizeof value - 1)] = 0;
    out = value;
    return true;
  };
  text("header", setup.header);
  text("footer", setup.footer);
  // A margin that is no number, or none a sheet could have, keeps its default.
  auto margin = [&text](const char* name, double& out) {
    std::string value;
    if (!text(name, value)) return;
    char* end = nullptr;
    const double inches = std::strtod(value.c_str(), &end);
    if (end != value.c_str() && inches >= 0 && inches <= 100) out = inches;
  };
  margin("margin_top", setup.top);
  margin("margin_bottom", setup.bottom);
  margin("margin_left", setup.left);
  margin("margin_right", setup.right);
  RegCloseKey(key);
  return setup;
}

std::string expandSheetCodes(const std::string& text, int sheet, int sheets, const SYSTEMTIME& now) {
  std::string out;
  auto formatted = [&now](bool date, DWORD flags) {
    char value[128] = "";
    if (date) GetDateFormat(LOCALE_USER_DEFAULT, flags, &now, nullptr, value, sizeof value);
    else GetTimeFormat(LOCALE_USER_DEFAULT, flags, &now, "hh':'mm':'ss tt", value, sizeof value);
    return std::string(value);
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char code = text[++i];
    switch (code) {
      case '&': out += '&'; break;
      case 'd': out += formatted(true, DATE_SHORTDATE); break;
      case 'D': out += formatted(true, DATE_LONGDATE); break;
      case 'T': out += formatted(false, TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT); break;
      case 'p': out += std::to_string(sheet); break;
      case 'P': out += std::to_string(sheets); break;
      default:
        out += '&';
        out += code;
    }
  }
  return out;
}

void splitSheetSections(const std::string& text, std::string sections[3]) {
  int index = 0;
  for (size_t i = 0; i < text.size() && index < 3; ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      if (text[i + 1] == 'b') {
        ++index;
        ++i;
        continue;
      }
      sections[index] += text.substr(i, 2);
      ++i;
      continue;
    }
    sections[index] += text[i];
  }
}

namespace {

// One line of three sections in a band of the sheet: left at `left`, centred, right ending at `right`; the
// baseline at `baseline` (device units).
void drawSheetLine(cairo_t* cr, const std::string& text, int sheet, int sheets, const SYSTEMTIME& now, double left,
                   double right, double baseline) {
  std::string sections[3];
  splitSheetSections(text, sections);
  for (int i = 0; i < 3; ++i) {
    const std::string line = expandSheetCodes(sections[i], sheet, sheets, now);
    if (line.empty()) continue;
    cairo_text_extents_t extents;
    cairo_text_extents(cr, line.c_str(), &extents);
    const double x = i == 0 ? left : i == 1 ? (left + right - extents.x_advance) / 2 : right - extents.x_advance;
    cairo_move_to(cr, x, baseline);
    cairo_show_text(cr, line.c_str());
  }
}

}  // namespace

int printHtml(HDC printer, HtmlLayout& page, PrintInsets* insets) {
  using namespace tomelo::gdi;
  int dpiX = 0, dpiY = 0, width = 0, height = 0;
  {
    GdiLock lock = lockGdi();
    Dc* dc = findDc(printer);
    if (!dc || !isVector(*dc)) return 0;
  }
  dpiX = GetDeviceCaps(printer, LOGPIXELSX);
  dpiY = GetDeviceCaps(printer, LOGPIXELSY);
  if (dpiX <= 0 || dpiY <= 0) return 0;
  const int sheetWidth = GetDeviceCaps(printer, HORZRES), sheetHeight = GetDeviceCaps(printer, VERTRES);
  SheetSetup setup = readSheetSetup();
  // Margins that leave no room for the page are not used.
  double left = setup.left * dpiX, right = setup.right * dpiX, top = setup.top * dpiY, bottom = setup.bottom * dpiY;
  if (left + right >= sheetWidth * 0.9 || top + bottom >= sheetHeight * 0.9) left = right = top = bottom = 0;
  width = int((sheetWidth - left - right) * 96 / dpiX);
  height = int((sheetHeight - top - bottom) * 96 / dpiY);
  if (width <= 0 || height <= 0) return 0;
  int viewWidth = page.viewportWidth(), viewHeight = page.viewportHeight();
  page.setViewport(width, height);
  int sheets = std::max(1, (page.contentHeight() + height - 1) / height);
  if (insets) insets->begin();
  SYSTEMTIME now;
  GetLocalTime(&now);
  int printed = 0;
  for (int i = 0; i < sheets; ++i) {
    if (StartPage(printer) <= 0) break;
    {
      GdiLock lock = lockGdi();
      Dc* dc = findDc(printer);
      cairo_region_t* clip = effectiveClip(*dc);
      cairo_t* cr = deviceCairo(*dc, clip);
      cairo_region_destroy(clip);
      cairo_save(cr);
      cairo_rectangle(cr, left, top, sheetWidth - left - right, sheetHeight - top - bottom);
      cairo_clip(cr);
      cairo_translate(cr, left, top);
      // Device units of the sheet from the page's pixels.
      cairo_scale(cr, dpiX / 96.0, dpiY / 96.0);
      cairo_translate(cr, 0, -double(i) * height);
      page.paintDocument(cr, 0, i * height, width, height);
      if (insets) insets->paint(cr);
      cairo_restore(cr);
      // Header and footer in the middle of their margins, in a 9-point face.
      cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
      cairo_set_font_size(cr, 9.0 * dpiY / 72.0);
      cairo_set_source_rgb(cr, 0, 0, 0);
      const double textLeft = left > 0 ? left : 0.25 * dpiX, textRight = sheetWidth - (right > 0 ? right : 0.25 * dpiX);
      if (top > 0) drawSheetLine(cr, setup.header, i + 1, sheets, now, textLeft, textRight, top / 2 + 3.0 * dpiY / 72.0);
      if (bottom > 0)
        drawSheetLine(cr, setup.footer, i + 1, sheets, now, textLeft, textRight,
                      sheetHeight - bottom / 2 + 3.0 * dpiY / 72.0);
      cairo_destroy(cr);
    }
    if (EndPage(printer) <= 0) break;
    ++printed;
  }
  if (insets) insets->end();
  page.setViewport(viewWidth, viewHeight);
  return printed == sheets ? printed : 0;
}

}  // namespace tomelo::html
