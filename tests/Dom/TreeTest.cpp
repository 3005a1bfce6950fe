// The frame tree: a frameset reported top first, the lookups by browser, address, name, selection and point,
// and the managers each node makes by the annotation type's ProgID.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Os/Utils/TRegKey.h"
#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/Guid.h"
#include "Platform/Html/WebBrowser.h"
#include "tests/Dom/PageSession.h"

namespace tldom::test {
namespace {

// What the recording managers were asked, as "<type> <page> hide|show".
std::vector<std::string>& visibilityCalls() {
  // One list is shared by each instantiation of RecordingManager and by the tests, so what one
  // test leaves in it would show up in the next. RecordingTypes therefore clears it both when it
  // is set up and when it goes.
  static std::vector<std::string> calls;
  return calls;
}

// A manager of an annotation type of the test's own: it records its hide and show calls and answers S_FALSE
// for the type "alpha", so that the last manager's answer shows.
template <const char* Type>
class RecordingManager : public IAnnotationManager {
 public:
  virtual ~RecordingManager() = default;
  // The object is born with a count of 1, which belongs to this function. A successful
  // QueryInterface adds the caller's reference and Release gives up the first, leaving 1. If the
  // interface is refused, that same Release brings the count to 0 and deletes the object, so a
  // failed call leaks nothing.
  static HRESULT create(REFIID riid, void** ppv) {
    auto* m = new RecordingManager;
    HRESULT hr = m->QueryInterface(riid, ppv);
    m->Release();
    return hr;
  }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = (riid == IID_IUnknown || riid == IID_IAnnotationManager) ? this : nullptr;
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  // The count is copied first because refs_ is gone once the object has deleted itself.
  STDMETHODIMP_(ULONG) Release() override {
    ULONG r = --refs_;
    if (!r) delete this;
    return r;
  }
  STDMETHODIMP HideAll() override { return record("hide"); }
  STDMETHODIMP ShowAll() override { return record("show"); }
  STDMETHODIMP EnumAnnotations(IEnumUnknown** out) override { return *out = nullptr, E_NOTIMPL; }
  STDMETHODIMP UpdateAnnotationList(IUnknown*, IAnnotationProperties*) override { return S_OK; }
  // Keeps only the last part of the node's address and takes no reference to the node, so the
  // manager does not hold the tree alive. "pages/top.html" becomes "top.html". Without a slash,
  // rfind gives npos, npos + 1 wraps to 0 and the whole text is kept.
  STDMETHODIMP SetTreeRoot(IWebBrowserTreeRoot* node) override {
    CComBSTR u;
    if (node) node->GetUrl(&u);
    page_ = text(u);
    page_ = page_.substr(page_.rfind('/') + 1);
    return S_OK;
  }

 private:
  // The page in the line is the one noted at the last SetTreeRoot, so a record shows which node
  // the manager was bound to when it was called. Type is a char pointer; wrapping it in
  // std::string makes the comparison go by content, not by address.
  HRESULT record(const char* what) {
    visibilityCalls().push_back(std::string(Type) + " " + page_ + " " + what);
    return std::string(Type) == "alpha" ? S_FALSE : S_OK;
  }
  ULONG refs_ = 1;
  std::string page_;
};

// Case apart, "alpha" sorts after both by wcscmp (the registry itself does not tell case apart).
constexpr char kAlpha[] = "Gamma", kBeta[] = "Beta", kLowerAlpha[] = "alpha";

// The fixture writes its pages before each test. top.html holds left and main, left.html holds the
// iframe inner, so the tree is three levels deep. single.html has no frames and serves the tests
// that need just one node.
class TreeTest : public PageSession {
 protected:
  TreeTest() {
    write("top.html",
          "<html><head><title>Top</title></head><frameset cols='200,*'><frame name=left src=left.html>"
          "<frame name=main src=main.html></frameset></html>");
    write("left.html", "<html><body style='margin:0'>left <iframe name=inner src=inner.html></iframe></body></html>");
    write("main.html", "<html><body>main text</body></html>");
    write("inner.html", "<html><body>inner</body></html>");
    write("single.html", "<html><body>single</body></html>");
  }
  // Loads the frameset and reports it into a new root, so each caller has a tree of its own over
  // the fixture's one browser. A failed load is noted with EXPECT, because gtest's ASSERT macros
  // cannot be used in a function that returns a value.
  CComPtr<IWebBrowserTreeRoot> framesetTree() {
    EXPECT_EQ(go("top.html"), S_OK);
    CComPtr<IWebBrowserTreeRoot> root = newRoot();
    report(root, browser);
    return root;
  }
  // Starts at -1, so a call that fails or writes nothing cannot pass for a node with zero frames.
  static long frameCount(IWebBrowserTreeRoot* node) {
    long count = -1;
    EXPECT_EQ(node->GetFrameCount(&count), S_OK);
    return count;
  }
};

TEST_F(TreeTest, AFramesetNestsOneNodePerFrame) {
  CComPtr<IWebBrowserTreeRoot> root = framesetTree();
  // The path gives the frame index to take at each level, starting from the root: {} is the root
  // itself, {0, 0} the first frame of its first frame. left.html counts 1 because an iframe is a
  // node just like a frame of a frameset.
  struct Case {
    std::initializer_list<long> path;
    const char* url;
    long frames;
  } cases[] = {{{}, "top.html", 2}, {{0}, "left.html", 1}, {{0, 0}, "inner.html", 0}, {{1}, "main.html", 0}};
  for (const auto& c : cases) {
    CComPtr<IWebBrowserTreeRoot> node = frameAt(root, c.path);
    ASSERT_TRUE(node) << c.url;
    EXPECT_EQ(urlOf(node), c.url);
    EXPECT_EQ(frameCount(node), c.frames) << c.url;
    CComPtr<IHTMLWindow2> window;
    EXPECT_EQ(node->GetWindow(&window), S_OK);
    EXPECT_TRUE(window) << c.url;
  }
  // The root has the frames 0 and 1, so 2 is the first index past the end and -1 the last one
  // before the start.
  CComPtr<IWebBrowserTreeRoot> beyond;
  EXPECT_EQ(root->GetFrame(2, &beyond), E_INVALIDARG);
  EXPECT_EQ(root->GetFrame(-1, &beyond), E_INVALIDARG);
  EXPECT_EQ(root->GetFrame(0, nullptr), E_INVALIDARG);

  // The same browser again changes nothing, the address included.
  EXPECT_EQ(root->DocumentComplete(browser, CComBSTR(u"http://elsewhere/")), S_FALSE);
  EXPECT_EQ(urlOf(root), "top.html");
  EXPECT_EQ(frameCount(root), 2);
  CComPtr<IWebBrowser2> mainBrowser;
  ASSERT_EQ(tomelo::html::GetFrameBrowser(browser, 1, &mainBrowser), S_OK);
  EXPECT_EQ(root->DocumentComplete(mainBrowser, CComBSTR(u"x")), S_FALSE);  // already main's node
  EXPECT_EQ(frameCount(root), 2);
}

TEST_F(TreeTest, AFrameOfADocumentOutsideTheTreeIsRefused) {
  CComPtr<IWebBrowserTreeRoot> root = framesetTree();
  // The second browser shows the very same page, so its frame 0 has the same address as left in
  // the tree. The refusal can thus only come from the browser's parent document not being in the
  // tree.
  CComPtr<IWebBrowser2> other;
  ASSERT_EQ(tomelo::html::CreateWebBrowser(nullptr, &other), S_OK);
  ASSERT_EQ(other->Navigate(CComBSTR(tomelo::com::toUtf16(url("top.html")).c_str()), nullptr, nullptr, nullptr,
                            nullptr),
            S_OK);
  CComPtr<IWebBrowser2> foreign;
  ASSERT_EQ(tomelo::html::GetFrameBrowser(other, 0, &foreign), S_OK);
  EXPECT_EQ(root->DocumentComplete(foreign, CComBSTR(u"left")), E_FAIL);
  EXPECT_EQ(root->DocumentComplete(nullptr, CComBSTR(u"none")), E_FAIL);
  EXPECT_EQ(frameCount(root), 2);

  // On a fresh root the first report becomes the root, whatever browser it comes from.
  CComPtr<IWebBrowserTreeRoot> fresh = newRoot();
  EXPECT_EQ(fresh->DocumentComplete(foreign, CComBSTR(u"left")), S_OK);
  // Preset to the answer that is not expected, so an IsEmpty that wrote nothing would fail the
  // check below.
  BOOL empty = TRUE;
  fresh->IsEmpty(&empty);
  EXPECT_FALSE(empty);
}

TEST_F(TreeTest, LookupsByBrowserAddressAndName) {
  CComPtr<IWebBrowserTreeRoot> root = framesetTree();
  // GetFrameBrowser goes down one level at a time, so the iframe's browser is reached by way of
  // left's.
  CComPtr<IWebBrowser2> leftBrowser, innerBrowser;
  ASSERT_EQ(tomelo::html::GetFrameBrowser(browser, 0, &leftBrowser), S_OK);
  ASSERT_EQ(tomelo::html::GetFrameBrowser(leftBrowser, 0, &innerBrowser), S_OK);
  CComPtr<IWebBrowserTreeRoot> found;
  EXPECT_EQ(root->FindByBrowser(innerBrowser, &found), S_OK);
  EXPECT_EQ(urlOf(found), "inner.html");
  found.Release();
  CComPtr<IWebBrowser2> stranger;
  tomelo::html::CreateWebBrowser(nullptr, &stranger);
  // A browser that is simply not in the tree answers S_FALSE, while a null one is an error.
  EXPECT_EQ(root->FindByBrowser(stranger, &found), S_FALSE);
  EXPECT_EQ(root->FindByBrowser(nullptr, &found), E_FAIL);

  // The search starts at the root and covers the whole tree: the root's own address, a direct
  // frame and a nested one are all found. An address that matches no node answers S_FALSE and
  // leaves the node empty.
  struct ByUrl {
    std::string url;
    HRESULT hr;
    const char* found;
  } urls[] = {{url("main.html"), S_OK, "main.html"},
              {url("inner.html"), S_OK, "inner.html"},
              {url("top.html"), S_OK, "top.html"},
              {url("nowhere.html"), S_FALSE, ""}};
  for (const auto& c : urls) {
    CComPtr<IWebBrowserTreeRoot> node;
    EXPECT_EQ(root->FindByUrl(CComBSTR(tomelo::com::toUtf16(c.url).c_str()), &node), c.hr) << c.url;
    EXPECT_EQ(urlOf(node), c.found) << c.url;
  }

  // Frame names are compared with case, so "MAIN" does not find main. A miss is E_FAIL here,
  // unlike the S_FALSE of FindByUrl, and callers must not treat the two lookups alike.
  struct ByName {
    const char16_t* name;
    HRESULT hr;
    const char* found;
  } names[] = {{u"main", S_OK, "main.html"}, {u"inner", S_OK, "inner.html"}, {u"MAIN", E_FAIL, ""}};
  for (const auto& c : names) {
    CComPtr<IWebBrowserTreeRoot> node;
    EXPECT_EQ(root->FindByFrameName(CComBSTR(c.name), &node), c.hr) << c.found;
    EXPECT_EQ(urlOf(node), c.found);
  }
}

TEST_F(TreeTest, TheSelectionIsFoundInTheFrameThatHoldsIt) {
  CComPtr<IWebBrowserTreeRoot> root = framesetTree();
  CComPtr<IWebBrowserTreeRoot> node;
  EXPECT_EQ(root->FindSelection(&node), E_FAIL);
  EXPECT_FALSE(node);

  CComPtr<IWebBrowserTreeRoot> main = frameAt(root, {1});
  CComPtr<IHTMLElement> body;
  documentOf(main)->get_body(&body);
  CComQIPtr<IHTMLBodyElement> element(body.p);
  CComPtr<IHTMLTxtRange> range;
  ASSERT_EQ(element->createTextRange(&range), S_OK);
  long moved = 0;
  // The range starts out as the body's text, "main text", 9 characters. Moving its end back by 5
  // leaves "main", a selection that is not empty and lies wholly inside the frame.
  range->moveEnd(CComBSTR(u"character"), -5, &moved);
  ASSERT_EQ(range->select(), S_OK);
  EXPECT_EQ(root->FindSelection(&node), S_OK);
  EXPECT_EQ(urlOf(node), "main.html");

  // A page without frames and without a selection.
  ASSERT_EQ(go("single.html"), S_OK);
  CComPtr<IWebBrowserTreeRoot> single = newRoot();
  report(single, browser);
  node.Release();
  EXPECT_EQ(single->FindSelection(&node), E_FAIL);
}

TEST_F(TreeTest, ResetEmptiesTheNodeButKeepsObjectsAndManagers) {
  CComPtr<IWebBrowserTreeRoot> root = framesetTree();
  CComPtr<IWebBrowserTreeRoot> object = newRoot();
  EXPECT_EQ(root->AddObject(object), S_OK);
  // Both manager pointers are held to the end of the test. While before is held, no new object can
  // take its address, so equal pointers do prove that the same manager survived the Reset.
  CComPtr<IAnnotationManager> before;
  ASSERT_EQ(root->CreateManagerForType(CComBSTR(u"Highlighter"), &before), S_OK);
  EXPECT_EQ(root->Reset(), S_OK);
  // These start as FALSE, and count below as 0, each the opposite of what is expected, so a getter
  // that writes nothing is caught.
  BOOL empty = FALSE, none = FALSE;
  root->IsEmpty(&empty);
  root->HasNoFrames(&none);
  EXPECT_TRUE(empty);
  EXPECT_TRUE(none);
  EXPECT_EQ(urlOf(root), "");
  long count = 0;
  root->GetObjectCount(&count);
  EXPECT_EQ(count, 1);
  CComPtr<IUnknown> kept, past;
  EXPECT_EQ(root->GetObject(0, &kept), S_OK);
  // IsEqualObject compares COM identity. The plain pointers may differ, since one is held as
  // IUnknown and the other as IWebBrowserTreeRoot.
  EXPECT_TRUE(kept.IsEqualObject(object));
  EXPECT_EQ(root->GetObject(1, &past), E_FAIL);
  EXPECT_FALSE(past);
  CComPtr<IAnnotationManager> after;
  EXPECT_EQ(root->CreateManagerForType(CComBSTR(u"Highlighter"), &after), S_OK);
  EXPECT_EQ(after.p, before.p);
}

TEST_F(TreeTest, ManagersAreMadeOncePerTypeUntilTheReload) {
  ASSERT_EQ(go("single.html"), S_OK);
  CComPtr<IWebBrowserTreeRoot> root = newRoot();
  report(root, browser);
  // first stays referenced across the Reload, so its address cannot be reused and the later
  // EXPECT_NE really tells two objects apart.
  CComPtr<IAnnotationManager> first, second, fresh, unknown;
  ASSERT_EQ(root->CreateManagerForType(CComBSTR(u"Highlighter"), &first), S_OK);
  ASSERT_EQ(root->CreateManagerForType(CComBSTR(u"Highlighter"), &second), S_OK);
  EXPECT_EQ(first.p, second.p);
  EXPECT_EQ(root->SetAnnotationsVisible(FALSE), S_FALSE);  // nothing marked yet: the manager's answer

  // An unregistered type answers the registry's failure, and is asked again next time.
  CLSID clsid;
  // The expected error is taken from the same ProgID lookup at run time instead of being written
  // down, so the test holds whatever code the registry gives for a missing name.
  const HRESULT missing = CLSIDFromProgID(u"Tomelo.Manager.Nothing", &clsid);
  ASSERT_TRUE(FAILED(missing));
  EXPECT_EQ(root->CreateManagerForType(CComBSTR(u"Nothing"), &unknown), missing);
  EXPECT_FALSE(unknown);
  EXPECT_EQ(root->CreateManagerForType(CComBSTR(u"Nothing"), &unknown), missing);

  EXPECT_EQ(root->Reload(), S_OK);
  ASSERT_EQ(root->CreateManagerForType(CComBSTR(u"Highlighter"), &fresh), S_OK);
  EXPECT_NE(fresh.p, first.p);
  // The manager let go of is unbound: it no longer works on a node that does not hold it.
  EXPECT_EQ(CComQIPtr<IHighlighterManager>(first.p)->RestoreHighlight(nullptr, TRUE), E_FAIL);

  // With neither frames nor managers there is no answer to pass on, and the result is plain S_OK.
  CComPtr<IWebBrowserTreeRoot> empty = newRoot();
  EXPECT_EQ(empty->SetAnnotationsVisible(FALSE), S_OK);
}

// Each type registered under "Tomelo.Manager.<type>" with a class object of the process.
struct RecordingTypes {
  struct Type {
    const char* name;
    const char* clsid;
    HRESULT (*create)(REFIID, void**);
  };
  // Held through unique_ptr because CoRegisterClassObject is given the raw address of the factory,
  // which must not move when the vector grows.
  std::vector<std::unique_ptr<tomelo::com::BuiltinClassFactory>> factories;
  std::vector<DWORD> cookies;
  RecordingTypes() {
    const Type types[] = {{kAlpha, "{5A1E0001-0000-4000-8000-000000000001}", &RecordingManager<kAlpha>::create},
                          {kBeta, "{5A1E0001-0000-4000-8000-000000000002}", &RecordingManager<kBeta>::create},
                          {kLowerAlpha, "{5A1E0001-0000-4000-8000-000000000003}", &RecordingManager<kLowerAlpha>::create}};
    // Two links are needed per type: the registry key leads from the ProgID to the CLSID, and the
    // registered class object leads from the CLSID to create. If either is missing,
    // CreateManagerForType cannot make the type.
    for (const auto& t : types) {
      TRegKey key;
      EXPECT_EQ(key.Create(HKEY_CLASSES_ROOT, (std::string("Tomelo.Manager.") + t.name + "\\CLSID").c_str()),
                ERROR_SUCCESS);
      key.SetValue(t.clsid);
      CLSID clsid;
      CLSIDFromString(tomelo::com::toUtf16(t.clsid).c_str(), &clsid);
      factories.push_back(std::make_unique<tomelo::com::BuiltinClassFactory>(t.create));
      DWORD cookie = 0;
      EXPECT_EQ(CoRegisterClassObject(clsid, factories.back().get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
                S_OK);
      cookies.push_back(cookie);
    }
    visibilityCalls().clear();
  }
  // The class objects are revoked in the destructor's body, while the factories still exist; the
  // members are destroyed only after it.
  ~RecordingTypes() {
    for (DWORD c : cookies) CoRevokeClassObject(c);
    for (const char* name : {kAlpha, kBeta, kLowerAlpha}) {
      // RegDeleteKey does not remove a key that still has subkeys, so CLSID goes before its
      // parent.
      RegDeleteKey(HKEY_CLASSES_ROOT, (std::string("Tomelo.Manager.") + name + "\\CLSID").c_str());
      RegDeleteKey(HKEY_CLASSES_ROOT, (std::string("Tomelo.Manager.") + name).c_str());
    }
    visibilityCalls().clear();
  }
};

TEST_F(TreeTest, AnnotationsAreHiddenFramesFirstThenByTypeName) {
  CComPtr<IWebBrowserTreeRoot> root = framesetTree();
  // Must stand before the first CreateManagerForType, which finds the types through these
  // registrations.
  RecordingTypes types;
  CComPtr<IAnnotationManager> m;
  // Made in an order other than the expected one: by character code 'B' (66) comes before 'G' (71)
  // and 'a' (97), so the root's managers are called as Beta, Gamma, alpha.
  for (const char16_t* type : {u"alpha", u"Gamma", u"Beta"}) {
    m.Release();
    ASSERT_EQ(root->CreateManagerForType(CComBSTR(type), &m), S_OK) << tomelo::com::toUtf8(type);
  }
  m.Release();
  ASSERT_EQ(frameAt(root, {1})->CreateManagerForType(CComBSTR(u"Beta"), &m), S_OK);
  m.Release();
  ASSERT_EQ(frameAt(root, {0, 0})->CreateManagerForType(CComBSTR(u"Gamma"), &m), S_OK);
  EXPECT_EQ(root->SetAnnotationsVisible(FALSE), S_FALSE);  // the last manager's answer: "alpha"'s
  // The frames are walked in depth before the node's own managers: inner by way of left, which has
  // no manager and adds no line, then main, then the root's three in name order.
  EXPECT_EQ(visibilityCalls(), (std::vector<std::string>{"Gamma inner.html hide", "Beta main.html hide",
                                                         "Beta top.html hide", "Gamma top.html hide",
                                                         "alpha top.html hide"}));
  visibilityCalls().clear();
  // Called on a frame, it reaches that node and what lies below it, not the parent. The only
  // manager there is a Beta, hence S_OK.
  EXPECT_EQ(frameAt(root, {1})->SetAnnotationsVisible(TRUE), S_OK);
  EXPECT_EQ(visibilityCalls(), std::vector<std::string>{"Beta main.html show"});
}

TEST_F(TreeTest, HitTestsFindTheFrameUnderThePoint) {
  ASSERT_EQ(go("single.html"), S_OK);
  show(400, 300);
  CComPtr<IWebBrowserTreeRoot> single = newRoot();
  report(single, browser);
  POINT point{30, 40};
  CComPtr<IWebBrowserTreeRoot> node;
  EXPECT_EQ(single->HitTest(&point, &node), S_OK);
  EXPECT_EQ(urlOf(node), "single.html");
  // The root's own document needs no conversion, so the point comes back as it went in.
  EXPECT_EQ(point.x, 30);
  EXPECT_EQ(point.y, 40);

  CComPtr<IWebBrowserTreeRoot> root = framesetTree();
  pump();
  // The frameset's columns: left 0-200, main 200-400; the iframe sits in left after its text.
  struct Case {
    POINT in;
    HRESULT hr;
    const char* found;
    POINT out;
  } cases[] = {
      {{250, 40}, S_OK, "main.html", {50, 40}},
      {{5, 280}, S_OK, "left.html", {5, 280}},
      {{399, 299}, S_OK, "main.html", {199, 299}},
      {{400, 10}, E_FAIL, "", {400, 10}},
      {{-1, 10}, E_FAIL, "", {-1, 10}},
  };
  for (const auto& c : cases) {
    POINT p = c.in;
    CComPtr<IWebBrowserTreeRoot> hit;
    EXPECT_EQ(root->HitTest(&p, &hit), c.hr) << c.in.x << "," << c.in.y;
    EXPECT_EQ(urlOf(hit), c.found) << c.in.x << "," << c.in.y;
    EXPECT_EQ(p.x, c.out.x) << c.in.x << "," << c.in.y;
    EXPECT_EQ(p.y, c.out.y) << c.in.x << "," << c.in.y;
  }
  // Into the iframe of left, converted twice.
  CComPtr<IHTMLElement> iframe = element(documentOf(frameAt(root, {0})), "IFRAME");
  ASSERT_TRUE(iframe);
  // The iframe follows text, so its place depends on the font and is asked for, not assumed. left
  // starts at the root's origin, so offsets in left are root coordinates too. Ten pixels in from
  // the iframe's corner, less the border of 2, gives 8.
  long left = 0, top = 0;
  iframe->get_offsetLeft(&left);
  iframe->get_offsetTop(&top);
  POINT p{LONG(left + 10), LONG(top + 10)};
  CComPtr<IWebBrowserTreeRoot> hit;
  EXPECT_EQ(root->HitTest(&p, &hit), S_OK);
  EXPECT_EQ(urlOf(hit), "inner.html");
  EXPECT_EQ(p.x, 8);  // inside the iframe's 2-pixel border
  EXPECT_EQ(p.y, 8);
}

}  // namespace
}  // namespace tldom::test
