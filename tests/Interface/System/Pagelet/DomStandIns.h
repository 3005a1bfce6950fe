// Stand-ins of the page DOM services for the pagelet tests: a frame tree recording what the pagelet tells it, recording annotation managers and DOM utilities whose stretch asks the continue callback, registered for the process while they live.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "Dom/TLDom.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/EnumUnknown.h"

namespace tomelo::test {

// What the stand-ins heard, one line each, and how they answer.
struct DomRecord {
  // The record is static, so the tree, managers and utilities all append to this one list and its
  // order is the order of their calls across objects.
  static inline std::vector<std::string> lines;
  // The n-th highlight shown (from 0) that fails to be restored; -1: none.
  static inline int failingHighlight = -1;
  // Counts RestoreHighlight calls over all managers, the failing one included, until reset() sets
  // it back to 0.
  static inline int highlightsShown = 0;
  static inline bool refuseSticker = false;
  // What erasing the selection does to the highlighter manager's list.
  static inline std::function<void(std::vector<CComPtr<IAnnotationProperties>>&)> erase;
  // How many times Stretch asks the callback, and what it does before each question.
  static inline int stretchSteps = 2;
  static inline std::function<void()> beforeStep;
  static void reset() {
    lines.clear();
    failingHighlight = -1;
    highlightsShown = 0;
    refuseSticker = false;
    erase = nullptr;
    stretchSteps = 2;
    beforeStep = nullptr;
  }
};

// The path of a server address inside a text ("/a.htm" of "pelinor:(id=7)http://127.0.0.1:1/a.htm").
inline std::string serverPath(const std::string& url) {
  // Finds the two slashes before the host, then looks for the next slash from host + 2, past those
  // two. In the example above they sit at index 19, the search starts at 21 and stops at 32,
  // giving "/a.htm". A text with no such host, or with no slash after it, comes back whole.
  const size_t host = url.find("//127.0.0.1:");
  if (host == std::string::npos) return url;
  const size_t slash = url.find('/', host + 2);
  return slash == std::string::npos ? url : url.substr(slash);
}

// The length comes from the BSTR itself, not from a terminator. A null string is recorded as
// "<null>", so a test can tell it from an empty one.
inline std::string narrowOf(BSTR text) {
  return text ? com::toUtf8(std::u16string_view(text, SysStringLen(text))) : std::string("<null>");
}

// Shared reference counting. Self is the concrete class, so the delete destroys the whole object
// without a virtual destructor. A single pair of overrides serves all the listed interfaces.
template <class Self, class... Interfaces>
struct StandIn : Interfaces... {
  // A new object already belongs to its creator, who must Attach or Release it rather than add a
  // reference.
  ULONG refs = 1;
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --refs;
    if (!left) delete static_cast<Self*>(this);
    return left;
  }
};

// One class plays both kinds of manager; the type string decides which specific interface
// QueryInterface admits to, and it also labels the recorded lines.
struct StandInManager : StandIn<StandInManager, IHighlighterManager, IStickerManager> {
  explicit StandInManager(std::string type) : type_(std::move(type)) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    // IUnknown is reachable through both bases, so the cast has to pick one. Using the same one
    // each time gives the object a single COM identity, which callers may compare.
    if (riid == IID_IUnknown || riid == IID_IAnnotationManager) *ppv = static_cast<IHighlighterManager*>(this);
    else if (riid == IID_IHighlighterManager && type_ == "Highlighter") *ppv = static_cast<IHighlighterManager*>(this);
    else if (riid == IID_IStickerManager && type_ == "Sticker") *ppv = static_cast<IStickerManager*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP HideAll() override { return S_OK; }
  STDMETHODIMP ShowAll() override { return S_OK; }
  // The caller receives the enumerator's initial reference. The enumerator refers to list_ without
  // holding the manager, so the manager has to outlive it.
  STDMETHODIMP EnumAnnotations(IEnumUnknown** out) override {
    *out = new ListEnumerator(list_);
    return S_OK;
  }
  // Removes the first entry that is the same object as removed; the second argument is ignored.
  // With a null removed, gone stays null, matches no entry and the list is left as it is.
  STDMETHODIMP UpdateAnnotationList(IUnknown* removed, IAnnotationProperties*) override {
    for (auto at = list_.begin(); at != list_.end(); ++at) {
      CComPtr<IUnknown> held, gone;
      (*at)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&held));
      if (removed) removed->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&gone));
      // Compared as IUnknown because one object can have different pointers for its different
      // interfaces. The loop ends right after the erase, which invalidates the iterator.
      if (held.p != gone.p) continue;
      list_.erase(at);
      break;
    }
    return S_OK;
  }
  STDMETHODIMP SetTreeRoot(IWebBrowserTreeRoot*) override { return S_OK; }
  // Builds for instance "show Sticker note visible" from a manager of type "Sticker" and an object
  // whose text is "note".
  std::string describe(IAnnotationProperties* object, BOOL visible) {
    CComBSTR text;
    object->GetString(CComBSTR(u"text"), &text);
    return "show " + type_ + " " + narrowOf(text) + (visible ? " visible" : " hidden");
  }
  STDMETHODIMP RestoreHighlight(IAnnotationProperties* object, BOOL visible) override {
    DomRecord::lines.push_back(describe(object, visible));
    // Listed before the result is decided, so a highlight that fails to be restored is still
    // enumerated.
    list_.emplace_back(object);
    // Compares the count before raising it: with failingHighlight 1 the first call compares 0 and
    // succeeds, the second compares 1 and returns E_FAIL. The count never equals the default -1.
    return DomRecord::highlightsShown++ == DomRecord::failingHighlight ? E_FAIL : S_OK;
  }
  // The new highlight is listed with id 0 until the pagelet gives it a model.
  STDMETHODIMP HighlightSelection(IAnnotationProperties* object, IWebBrowserTreeRoot** node, BOOL) override {
    *node = nullptr;
    long color = 0;
    object->GetLong(CComBSTR(u"color"), &color);
    DomRecord::lines.push_back("highlight " + std::to_string(color));
    // The address and text are written into the caller's own object, where they can be read once
    // the call returns.
    object->SetString(CComBSTR(u"url"), CComBSTR(u"http://stand.in/page.htm"));
    object->SetString(CComBSTR(u"text"), CComBSTR(u"marked"));
    list_.emplace_back(object);
    return S_OK;
  }
  STDMETHODIMP UnhighlightSelection(IWebBrowserTreeRoot** node) override {
    *node = nullptr;
    DomRecord::lines.push_back("erase");
    // The hook gets the list by reference and edits it in place, so a later enumeration shows what
    // the erasing left. Without a hook nothing is removed.
    if (DomRecord::erase) DomRecord::erase(list_);
    return S_OK;
  }
  // Only recorded: neither way of creating a sticker adds to list_, so enumerating the stickers
  // does not show it.
  STDMETHODIMP CreateSticker(IAnnotationProperties* object, BOOL visible) override {
    DomRecord::lines.push_back(describe(object, visible));
    return S_OK;
  }
  // Records the point and writes the receiving document's address, as the real manager does.
  STDMETHODIMP CreateStickerAtPoint(IAnnotationProperties* object, BOOL) override {
    long x = 0, y = 0;
    object->GetLong(CComBSTR(u"x"), &x);
    object->GetLong(CComBSTR(u"y"), &y);
    DomRecord::lines.push_back("sticker at " + std::to_string(x) + " " + std::to_string(y));
    // The point is recorded before the refusal, so a refused attempt still leaves a line, but the
    // object gets no address.
    if (DomRecord::refuseSticker) return E_FAIL;
    object->SetString(CComBSTR(u"url"), CComBSTR(u"http://stand.in/page.htm"));
    return S_OK;
  }
  STDMETHODIMP Reserved(long) override { return E_NOTIMPL; }
  std::string type_;
  std::vector<CComPtr<IAnnotationProperties>> list_;

  // Over the manager's list itself, as the real managers enumerate.
  struct ListEnumerator : StandIn<ListEnumerator, IEnumUnknown> {
    explicit ListEnumerator(std::vector<CComPtr<IAnnotationProperties>>& list) : list_(list) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
      *ppv = nullptr;
      if (riid != IID_IUnknown && riid != IID_IEnumUnknown) return E_NOINTERFACE;
      *ppv = static_cast<IEnumUnknown*>(this);
      AddRef();
      return S_OK;
    }
    // Hands out one item per call whatever number is asked for, with a reference for the caller.
    // The position is an index into the live list: after A of A, B, C is returned it is 1, and if
    // A is then removed the next call returns C, not B.
    STDMETHODIMP Next(ULONG, IUnknown** items, ULONG* fetched) override {
      if (fetched) *fetched = 0;
      if (at_ >= list_.size()) return S_FALSE;
      items[0] = list_[at_++];
      items[0]->AddRef();
      if (fetched) *fetched = 1;
      return S_OK;
    }
    // May move past the end; Next then answers S_FALSE.
    STDMETHODIMP Skip(ULONG count) override {
      at_ += count;
      return S_OK;
    }
    STDMETHODIMP Reset() override {
      at_ = 0;
      return S_OK;
    }
    // The comma expression clears the out parameter first and then yields the error code, a form
    // the tree's short methods use too.
    STDMETHODIMP Clone(IEnumUnknown** copy) override { return *copy = nullptr, E_NOTIMPL; }
    std::vector<CComPtr<IAnnotationProperties>>& list_;
    size_t at_ = 0;
  };
};

// One tree for the whole page: frames are recorded, not nested; every node answer is the tree itself.
struct StandInTree : StandIn<StandInTree, IWebBrowserTreeRoot> {
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IWebBrowserTreeRoot) return E_NOINTERFACE;
    *ppv = static_cast<IWebBrowserTreeRoot*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP DocumentComplete(IDispatch* browser, BSTR url) override {
    // A null address is recorded as "tree refresh".
    DomRecord::lines.push_back("tree " + (url ? serverPath(narrowOf(url)) : std::string("refresh")));
    // The first browser reported that offers IWebBrowser2 becomes the root and stays it; later
    // calls are only recorded.
    if (!root_ && browser) root_ = CComQIPtr<IWebBrowser2>(browser);
    return S_OK;
  }
  STDMETHODIMP GetFrameCount(long* count) override { return *count = 0, S_OK; }
  STDMETHODIMP GetFrame(long, IWebBrowserTreeRoot** frame) override { return *frame = nullptr, E_INVALIDARG; }
  STDMETHODIMP AddObject(IUnknown*) override { return E_NOTIMPL; }
  STDMETHODIMP GetObjectCount(long* count) override { return *count = 0, S_OK; }
  STDMETHODIMP GetObject(long, IUnknown** object) override { return *object = nullptr, E_INVALIDARG; }
  STDMETHODIMP Reset() override { return S_OK; }
  STDMETHODIMP Reload() override { return S_OK; }
  STDMETHODIMP FindByBrowser(IDispatch*, IWebBrowserTreeRoot** node) override { return *node = nullptr, E_FAIL; }
  // Succeeds for any address, so a test learns what was looked up from the record and not from the
  // result.
  STDMETHODIMP FindByUrl(BSTR url, IWebBrowserTreeRoot** node) override {
    DomRecord::lines.push_back("find " + serverPath(narrowOf(url)));
    *node = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP HitTest(POINT*, IWebBrowserTreeRoot** node) override { return *node = nullptr, E_NOTIMPL; }
  STDMETHODIMP FindSelection(IWebBrowserTreeRoot** node) override { return *node = nullptr, E_NOTIMPL; }
  STDMETHODIMP FindByFrameName(BSTR, IWebBrowserTreeRoot** node) override { return *node = nullptr, E_NOTIMPL; }
  // Fails with a null browser until DocumentComplete has supplied one; otherwise the caller owns
  // the added reference.
  STDMETHODIMP GetBrowser(IWebBrowser2** browser) override {
    *browser = root_;
    if (root_) root_->AddRef();
    return root_ ? S_OK : E_FAIL;
  }
  STDMETHODIMP GetDocument(IHTMLDocument2** document) override {
    if (!document) return E_INVALIDARG;
    *document = nullptr;
    CComPtr<IDispatch> d;
    // The document is asked from the browser on each call and not kept, so the answer follows a
    // navigation.
    if (!root_ || FAILED(root_->get_Document(&d)) || !d) return E_FAIL;
    return d->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(document));
  }
  STDMETHODIMP GetWindow(IHTMLWindow2** window) override { return *window = nullptr, E_NOTIMPL; }
  STDMETHODIMP GetUrl(BSTR* url) override { return *url = nullptr, E_NOTIMPL; }
  STDMETHODIMP IsEmpty(BOOL* empty) override { return *empty = !root_, S_OK; }
  STDMETHODIMP HasNoFrames(BOOL* none) override { return *none = TRUE, S_OK; }
  // Keeps one manager per slot, so the list survives repeated requests. Any name but "Sticker"
  // shares the highlights slot, whose manager keeps the name it was first created with.
  STDMETHODIMP CreateManagerForType(BSTR type, IAnnotationManager** manager) override {
    const std::string name = narrowOf(type);
    CComPtr<StandInManager>& held = name == "Sticker" ? stickers_ : highlights_;
    // Attach takes the initial reference without raising it, so the count is 1 for the tree and
    // becomes 2 with the AddRef for the caller.
    if (!held) held.Attach(new StandInManager(name));
    *manager = static_cast<IHighlighterManager*>(held.p);
    held->AddRef();
    return S_OK;
  }
  STDMETHODIMP SetAnnotationsVisible(BOOL visible) override {
    DomRecord::lines.push_back(visible ? "show all" : "hide all");
    return S_OK;
  }
  CComPtr<IWebBrowser2> root_;
  CComPtr<StandInManager> highlights_, stickers_;
};

struct StandInUtils : StandIn<StandInUtils, IDomUtils> {
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDomUtils) return E_NOINTERFACE;
    *ppv = static_cast<IDomUtils*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP ResolveFrameTargets(IWebBrowserTreeRoot*, BSTR, BSTR, BSTR, BSTR* out) override {
    return *out = nullptr, E_NOTIMPL;
  }
  // Visits the single document of the tree and passes on the visitor's result. "walk" is recorded
  // only when there is a document to visit.
  STDMETHODIMP WalkFrameTree(IWebBrowserTreeRoot* node, IDomElementVisitor* visitor, VARIANT param) override {
    CComPtr<IHTMLDocument2> document;
    if (!node || FAILED(node->GetDocument(&document))) return E_FAIL;
    DomRecord::lines.push_back("walk");
    return visitor->VisitDocument(document, param);
  }
  // The document's markup as it is now.
  STDMETHODIMP SaveAsHtml(IUnknown* object, BSTR path, IDomFrameVisitor*, VARIANT) override {
    CComQIPtr<IHTMLDocument3> document(object);
    CComPtr<IHTMLElement> top;
    if (!document || FAILED(document->get_documentElement(&top)) || !top) return E_INVALIDARG;
    CComBSTR markup;
    top->get_outerHTML(&markup);
    FILE* out = std::fopen(narrowOf(path).c_str(), "wb");
    // S_FALSE still passes a SUCCEEDED test; a file that cannot be opened shows by this code and
    // by the absence of a "save" line.
    if (!out) return S_FALSE;
    const std::string text = narrowOf(markup);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    DomRecord::lines.push_back("save");
    return S_OK;
  }
  // With two steps and a callback that agrees once and then declines, the record gets "step" and
  // "stopped" and the result is S_FALSE. With zero steps the callback is never asked and the
  // result is S_OK.
  STDMETHODIMP Stretch(IWebBrowserTreeRoot*, long, IDomContinueCallback* callback) override {
    for (int step = 0; step < DomRecord::stretchSteps; ++step) {
      if (DomRecord::beforeStep) DomRecord::beforeStep();
      // Set anew each round, so a callback that leaves it untouched stops the stretching.
      BOOL goOn = FALSE;
      callback->ShouldContinue(nullptr, &goOn);
      DomRecord::lines.push_back(goOn ? "step" : "stopped");
      if (!goOn) return S_FALSE;
    }
    return S_OK;
  }
};

// Registers the stand-ins under the DOM services' classes for its lifetime.
class DomStandIns {
 public:
  // Clears the record first, so a test has to set its failures and hooks after constructing this
  // object.
  DomStandIns() {
    DomRecord::reset();
    CoRegisterClassObject(CLSID_TWebBrowserTreeRoot, &tree_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &treeCookie_);
    CoRegisterClassObject(CLSID_TDomUtils, &utils_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &utilsCookie_);
  }
  // The factories are members registered by address, so they are revoked here, before they are
  // destroyed.
  ~DomStandIns() {
    CoRevokeClassObject(treeCookie_);
    CoRevokeClassObject(utilsCookie_);
    DomRecord::reset();
  }

 private:
  template <class T>
  static HRESULT make(REFIID riid, void** ppv) {
    // Starts with one reference; a successful QueryInterface makes it two and Release leaves the
    // caller's one. If the interface is refused, Release drops the count to zero and deletes the
    // object.
    T* made = new T;
    const HRESULT hr = made->QueryInterface(riid, ppv);
    made->Release();
    return hr;
  }
  com::BuiltinClassFactory tree_{&make<StandInTree>};
  com::BuiltinClassFactory utils_{&make<StandInUtils>};
  DWORD treeCookie_ = 0, utilsCookie_ = 0;
};

}  // namespace tomelo::test
