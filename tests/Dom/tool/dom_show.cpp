// dom_show PAGE [--highlight TEXT:COLOR]... [--sticker X,Y,W,H,COLOR,TEXT]... [--dump]: shows PAGE in a view window
// with those annotations put in by the managers; --dump runs headless, restores the highlights from the
// positions measured on a first load, prints the marks and stickers, and exits 0 only when each was placed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Dom/THighlightProperties.h"
#include "Dom/TLDom.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/AtlCom.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Gui/WinUser.h"
#include "Platform/Html/View/HtmlView.h"
#include "Platform/Html/WebBrowser.h"
#include "Platform/Win32/ShellFolders.h"

// Turns the command line into a Request, registers the DOM module, creates one browser and hands
// both to dump or showWindow. Each load navigates that browser, builds a new tree root, reports
// the page and its frames to it and only then asks it for the two annotation managers. Highlights
// and stickers travel to the managers as property objects, and dump reads those objects again
// afterwards to get positions and to print. Bad usage exits with 2, a failed step or an unplaced
// annotation with 1.
CComModule _Module;

namespace {

// The length comes from the BSTR itself, and a null one gives an empty text, so an out parameter
// that was left unset can be passed straight in.
std::string utf8(BSTR b) { return b ? tomelo::com::toUtf8(std::u16string_view(b, SysStringLen(b))) : ""; }
CComBSTR wide(const std::string& s) { return CComBSTR(tomelo::com::toUtf16(s).c_str()); }

// A sticker's property object as the caller keeps one: integers and texts by name.
class StickerProps : public CComObjectRootEx<CComMultiThreadModel>, public IAnnotationProperties {
 public:
  BEGIN_COM_MAP(StickerProps)
    COM_INTERFACE_ENTRY(IAnnotationProperties)
  END_COM_MAP()
  STDMETHOD(GetManagerId)(GUID* id) override {
    if (!id) return E_INVALIDARG;
    *id = IID_IStickerManager;
    return S_OK;
  }
  // A missing name answers S_FALSE and leaves *value untouched. A found text is handed over as a
  // new BSTR, which the caller then owns and must free.
  STDMETHOD(GetString)(BSTR name, BSTR* value) override {
    if (!value) return E_INVALIDARG;
    auto it = texts.find(utf8(name));
    if (it == texts.end()) return S_FALSE;
    *value = wide(it->second).Detach();
    return S_OK;
  }
  // A null value is stored as an empty text, not erased, so a later GetString for that name
  // answers S_OK rather than S_FALSE.
  STDMETHOD(SetString)(BSTR name, BSTR value) override {
    texts[utf8(name)] = utf8(value);
    return S_OK;
  }
  STDMETHOD(GetLong)(BSTR name, long* value) override {
    if (!value) return E_INVALIDARG;
    auto it = longs.find(utf8(name));
    if (it == longs.end()) return S_FALSE;
    *value = it->second;
    return S_OK;
  }
  // Writes into the same map that dump prints from, so a value changed through this interface
  // after creation shows up in the sticker lines.
  STDMETHOD(SetLong)(BSTR name, long value) override {
    longs[utf8(name)] = value;
    return S_OK;
  }
  // Reports success without touching the maps, so the values stay readable for whoever still holds
  // the object.
  STDMETHOD(Remove)() override { return S_OK; }
  std::map<std::string, long> longs;
  std::map<std::string, std::string> texts;
};

// One --highlight option: the text to look for and its colour as a decimal number.
struct Highlight {
  std::string text;
  long color;
};
struct Sticker {
  long x, y, width, height, color;
  std::string text;
};
// The parsed command line; both lists keep the order of the options, and the ids given later
// follow that order.
struct Request {
  std::string page;
  std::vector<Highlight> highlights;
  std::vector<Sticker> stickers;
  bool dump = false;
};

// Returns false for an unknown option, an option whose value is missing, a malformed value, a
// second page or no page at all; main then prints the usage.
bool parse(int argc, char** argv, Request& r) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--dump") {
      r.dump = true;
    } else if (a == "--highlight" && i + 1 < argc) {
      std::string v = argv[++i];
      // Splits at the last colon so that the text may contain colons itself: "a:b:255" gives the
      // text "a:b" and the colour 255. A colon in first place would mean an empty text and is
      // refused.
      size_t colon = v.rfind(':');
      if (colon == std::string::npos || colon == 0) return false;
      r.highlights.push_back({v.substr(0, colon), std::atol(v.c_str() + colon + 1)});
    } else if (a == "--sticker" && i + 1 < argc) {
      Sticker s{};
      int used = 0;
      // sscanf does not count %n in its result, so five numbers without the comma after them also
      // return 5; used staying 0 reveals that case. For "10,20,100,80,65535,Hi" used becomes 19,
      // and the text is what starts there, further commas included.
      if (std::sscanf(argv[++i], "%ld,%ld,%ld,%ld,%ld,%n", &s.x, &s.y, &s.width, &s.height, &s.color, &used) != 5 ||
          used == 0)
        return false;
      s.text = argv[i] + used;
      r.stickers.push_back(s);
    } else if (r.page.empty() && a.rfind("--", 0) != 0) {
      r.page = a;
    } else {
      return false;
    }
  }
  return !r.page.empty();
}

std::string pageUrl(const std::string& page) {
  if (page.find("://") != std::string::npos) return page;
  if (!page.empty() && page[0] == '/') return "file://" + page;
  char cwd[4096];
  return std::string("file://") + (getcwd(cwd, sizeof cwd) ? cwd : "") + "/" + page;
}

// TOMELO_BIN wins over TOMELO_PROGRAM_DIR; main writes the chosen folder back into the latter.
std::string moduleFolder() {
  if (const char* bin = std::getenv("TOMELO_BIN")) return bin;
  if (const char* dir = std::getenv("TOMELO_PROGRAM_DIR")) return dir;
  return tomelo::win32::ProgramFolder() + "/../bin";
}

// Reports a browser's own document first and then, by recursion, each of its frames, so a parent
// reaches the tree before its children. The loop has no count to go by: it ends at the first index
// that fails or yields no browser.
void report(IWebBrowserTreeRoot* root, IWebBrowser2* browser) {
  CComBSTR location;
  browser->get_LocationURL(&location);
  root->DocumentComplete(browser, location);
  for (long i = 0;; ++i) {
    CComPtr<IWebBrowser2> frame;
    if (FAILED(tomelo::html::GetFrameBrowser(browser, i, &frame)) || !frame) break;
    report(root, frame);
  }
}

// Asks the tree for a manager by type name and then for its specific interface. Failure of either
// step shows only as a null pointer, which load checks.
template <class Itf>
CComPtr<Itf> managerOf(IWebBrowserTreeRoot* root, const char16_t* type) {
  CComPtr<IAnnotationManager> any;
  CComPtr<Itf> manager;
  if (SUCCEEDED(root->CreateManagerForType(CComBSTR(type), &any)) && any)
    any->QueryInterface(__uuidof(Itf), reinterpret_cast<void**>(&manager));
  return manager;
}

// One load of the page: a fresh tree with its managers.
struct Load {
  // Declared first so that it is released last: members are destroyed in reverse order, so the
  // managers go before their tree.
  CComPtr<IWebBrowserTreeRoot> root;
  CComPtr<IHighlighterManager> highlighter;
  CComPtr<IStickerManager> stickers;
};

// Expects an empty Load. The frames are reported straight after Navigate returns, so this relies
// on the documents being available by then.
HRESULT load(IWebBrowser2* browser, const std::string& url, Load& l) {
  HRESULT hr = browser->Navigate(wide(url), nullptr, nullptr, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  hr = CoCreateInstance(CLSID_TWebBrowserTreeRoot, nullptr, CLSCTX_INPROC_SERVER, IID_IWebBrowserTreeRoot,
                        reinterpret_cast<void**>(&l.root));
  if (FAILED(hr)) return hr;
  report(l.root, browser);
  l.highlighter = managerOf<IHighlighterManager>(l.root, u"Highlighter");
  l.stickers = managerOf<IStickerManager>(l.root, u"Sticker");
  // Both managers are required, even when the request uses only one kind of annotation.
  return l.highlighter && l.stickers ? S_OK : E_FAIL;
}

// The address as the tree gives it, not as typed; annotations carry this spelling in their url
// field.
CComBSTR rootUrl(IWebBrowserTreeRoot* root) {
  CComBSTR u;
  root->GetUrl(&u);
  return u;
}

// The stickers put in: their property objects, kept past the tree that holds them.
bool putStickers(const Request& r, Load& l, std::vector<CComPtr<StickerProps>>& kept) {
  bool all = true;
  // Ids count from 1 in command line order; dump finds the page elements by them, such as s_1 and
  // st_1.
  long id = 1;
  for (const auto& s : r.stickers) {
    CComObject<StickerProps>* props = nullptr;
    CComObject<StickerProps>::CreateInstance(&props);
    // CreateInstance returns an object with a reference count of zero. This pointer takes the
    // first reference, so that a passing AddRef and Release inside CreateSticker cannot destroy
    // it.
    CComPtr<StickerProps> keep(props);
    props->longs = {{"id", id++}, {"x", s.x}, {"y", s.y}, {"width", s.width}, {"height", s.height}, {"color", s.color}};
    props->texts = {{"text", s.text}, {"defaultText", s.text}, {"url", utf8(rootUrl(l.root))}};
    // A sticker that fails is still kept and the rest are still tried, so dump prints a line for
    // it as well.
    if (l.stickers->CreateSticker(props, TRUE) != S_OK) all = false;
    kept.push_back(keep);
  }
  return all;
}

std::string innerText(IHTMLElement* e) {
  CComBSTR t;
  if (e) e->get_innerText(&t);
  return utf8(t);
}

// Index 0 picks the first element when several share the id. Any failure gives null, which
// innerText accepts.
CComPtr<IHTMLElement> byId(IHTMLDocument2* document, const std::string& id) {
  CComPtr<IHTMLElementCollection> all;
  CComPtr<IDispatch> item;
  if (FAILED(document->get_all(&all)) || !all || FAILED(all->item(CComVariant(wide(id)), CComVariant(0), &item)))
    return nullptr;
  CComQIPtr<IHTMLElement> e(item.p);
  return CComPtr<IHTMLElement>(e.p);
}

// Loads the page twice: the first pass finds each highlight by its text, the second restores it
// from the numbers alone, which shows that the stored position is enough.
int dump(IWebBrowser2* browser, const Request& r) {
  const std::string url = pageUrl(r.page);
  bool placed = true;
  std::vector<CComPtr<IAnnotationProperties>> measured;
  {
    // Lives in its own block so that the first tree and its managers are released before the
    // second load navigates the same browser.
    Load first;
    if (FAILED(load(browser, url, first))) return 1;
    for (const auto& h : r.highlights) {
      CComPtr<IAnnotationProperties> props;
      THighlightProperties::Create(&props);
      props->SetString(CComBSTR(u"url"), rootUrl(first.root));
      props->SetString(CComBSTR(u"text"), wide(h.text));
      props->SetLong(CComBSTR(u"index"), 1);
      props->SetLong(CComBSTR(u"color"), h.color);
      props->SetLong(CComBSTR(u"id"), long(measured.size() + 1));
      // The position fields are not set above; the second pass reads them from this same object
      // after the call.
      if (first.highlighter->RestoreHighlight(props, TRUE) != S_OK) placed = false;
      measured.push_back(props);
    }
  }
  Load second;
  if (FAILED(load(browser, url, second))) return 1;
  for (auto& props : measured) {
    CComPtr<IAnnotationProperties> again;
    THighlightProperties::Create(&again);
    // The text and index are left out on purpose: with them, the second restore could search again
    // instead of using the measured position.
    for (const char16_t* name : {u"sentence", u"word", u"character", u"count", u"color", u"id"}) {
      long value = 0;
      props->GetLong(CComBSTR(name), &value);
      again->SetLong(CComBSTR(name), value);
    }
    again->SetString(CComBSTR(u"url"), rootUrl(second.root));
    if (second.highlighter->RestoreHighlight(again, TRUE) != S_OK) placed = false;
  }
  // Stickers are created only on the second tree, the one whose document is printed below.
  std::vector<CComPtr<StickerProps>> stickers;
  if (!putStickers(r, second, stickers)) placed = false;

  CComPtr<IHTMLDocument2> document;
  second.root->GetDocument(&document);
  CComPtr<IHTMLElementCollection> all;
  long length = 0;
  if (document && SUCCEEDED(document->get_all(&all)) && all) all->get_length(&length);
  for (long i = 0; i < length; ++i) {
    CComPtr<IDispatch> item;
    all->item(CComVariant(static_cast<int>(i)), CComVariant(), &item);
    CComQIPtr<IHTMLElement> e(item.p);
    CComBSTR tag, name;
    // Marks are recognised by their tag alone, so FONT elements that belong to the page itself are
    // listed too.
    if (!e || FAILED(e->get_tagName(&tag)) || utf8(tag) != "FONT") continue;
    e->get_className(&name);
    std::printf("mark %s %s\n", utf8(name).c_str(), innerText(e).c_str());
  }
  for (auto& s : stickers) {
    const std::string id = std::to_string(s->longs["id"]);
    CComPtr<IHTMLElement> box = byId(document, "s_" + id);
    CComPtr<IHTMLStyle> style;
    CComBSTR visibility;
    if (box && SUCCEEDED(box->get_style(&style)) && style) style->get_visibility(&visibility);
    // A missing element fails the run, but its line is still printed, so the output has one line
    // for each requested sticker.
    if (!box) placed = false;
    // Position and size come from the property object, not from the element's style.
    std::printf("sticker s_%s %ld %ld %ld %ld %s %s\n", id.c_str(), s->longs["x"], s->longs["y"], s->longs["width"],
                s->longs["height"], utf8(visibility) == "hidden" ? "hidden" : "visible",
                innerText(byId(document, "st_" + id)).c_str());
  }
  return placed ? 0 : 1;
}

LRESULT CALLBACK frameProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  // Closing the window ends the GetMessage loop in showWindow.
  if (message == WM_DESTROY) PostQuitMessage(0);
  if (message == WM_SIZE) {
    // The HTML view is the only child created. WM_SIZE can arrive while the top window is being
    // created, before the view exists, hence the null check.
    HWND view = GetWindow(hwnd, GW_CHILD);
    RECT r;
    GetClientRect(hwnd, &r);
    if (view) MoveWindow(view, 0, 0, r.right, r.bottom, TRUE);
  }
  return DefWindowProc(hwnd, message, w, l);
}

int showWindow(IWebBrowser2* browser, const Request& r) {
  WNDCLASS wc{};
  wc.lpfnWndProc = frameProc;
  wc.lpszClassName = "TomeloDomShow";
  RegisterClass(&wc);
  HWND top = CreateWindowEx(0, "TomeloDomShow", r.page.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600,
                            nullptr, nullptr, nullptr, nullptr);
  HWND view = tomelo::html::createHtmlView(top, 0, 0, 800, 600, 1);
  tomelo::html::setHtmlViewBrowser(view, browser);
  Load l;
  if (FAILED(load(browser, pageUrl(r.page), l))) return 1;
  bool placed = true;
  for (const auto& h : r.highlights) {
    CComPtr<IAnnotationProperties> props;
    THighlightProperties::Create(&props);
    props->SetString(CComBSTR(u"url"), rootUrl(l.root));
    props->SetString(CComBSTR(u"text"), wide(h.text));
    props->SetLong(CComBSTR(u"index"), 1);
    props->SetLong(CComBSTR(u"color"), h.color);
    if (l.highlighter->RestoreHighlight(props, TRUE) != S_OK) placed = false;
  }
  // The property objects stay referenced here until the message loop has ended.
  std::vector<CComPtr<StickerProps>> stickers;
  if (!putStickers(r, l, stickers)) placed = false;
  // A failed annotation does not close the window; it shows in the exit code once the user has
  // closed it.
  if (!placed) std::fprintf(stderr, "dom_show: not every annotation could be placed\n");
  MSG msg;
  // GetMessage returns 0 on quit and -1 on error, so the comparison ends the loop in both cases.
  while (GetMessage(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return placed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Request request;
  if (!parse(argc, argv, request)) {
    std::fprintf(stderr, "usage: dom_show PAGE [--highlight TEXT:COLOR]... [--sticker X,Y,W,H,COLOR,TEXT]... [--dump]\n");
    return 2;
  }
  CoInitialize(nullptr);
  const std::string folder = moduleFolder();
  // Set before the registration, so that code run by it already sees the folder.
  setenv("TOMELO_PROGRAM_DIR", folder.c_str(), 1);
  int exit = 1;
  if (SUCCEEDED(tomelo::com::registerServerModule(folder + "/TLDom.so", true))) {
    // Scoped inside this block so that the browser is released before CoUninitialize.
    CComPtr<IWebBrowser2> browser;
    if (SUCCEEDED(tomelo::html::CreateWebBrowser(nullptr, &browser)))
      exit = request.dump ? dump(browser, request) : showWindow(browser, request);
  }
  CoUninitialize();
  return exit;
}
