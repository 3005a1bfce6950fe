// Stickers: inserted from the module's templates, their callback reached by the page script, hidden and shown,
// placed at a point of the view, and their pictures read through res: URLs.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Platform/Com/ComText.h"
#include "Platform/Html/WebBrowser.h"
#include "tests/Dom/PageSession.h"
#include "tests/support/TestHome.h"

namespace tldom::test {
namespace {

// The caller's sticker property object: integers and texts by name, the closes counted.
class Sticker : public IAnnotationProperties {
 public:
  // Hands out the object without counting a reference: AddRef and Release return fixed numbers and
  // nothing here deletes the object, so its life is that of the fixture member.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = (riid == IID_IUnknown || riid == IID_IAnnotationProperties) ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetManagerId(GUID* id) override {
    *id = IID_IStickerManager;
    return S_OK;
  }
  // An unknown name answers S_FALSE and leaves the out parameter untouched. A known one gives a
  // newly allocated string, which the caller must free.
  STDMETHODIMP GetString(BSTR name, BSTR* value) override {
    auto it = texts.find(text(name));
    if (it == texts.end()) return S_FALSE;
    *value = SysAllocString(tomelo::com::toUtf16(it->second).c_str());
    return S_OK;
  }
  STDMETHODIMP SetString(BSTR name, BSTR value) override {
    texts[text(name)] = text(value);
    return S_OK;
  }
  // Follows the same rule as GetString: S_FALSE for a name not in the map, with the out parameter
  // left as the caller set it.
  STDMETHODIMP GetLong(BSTR name, long* value) override {
    auto it = longs.find(text(name));
    if (it == longs.end()) return S_FALSE;
    *value = it->second;
    return S_OK;
  }
  STDMETHODIMP SetLong(BSTR name, long value) override {
    longs[text(name)] = value;
    return S_OK;
  }
  // Counts the call and keeps both maps, so a test can still check the values after the sticker is
  // closed.
  STDMETHODIMP Remove() override {
    ++removed;
    return S_OK;
  }
  // The tests read these maps with operator[], which adds a missing name as 0 or an empty text. A
  // value never reported therefore shows as 0, not as an error.
  std::map<std::string, long> longs;
  std::map<std::string, std::string> texts;
  int removed = 0;
};

class StickerTest : public PageSession {
 protected:
  // Without a margin the page's coordinates begin at the view's corner, and its height of 2000
  // pixels leaves a 300 pixel window room to scroll.
  StickerTest() {
    write("page.html", "<html><body style='margin:0'><div style='height:2000px;width:100px'>page</div></body></html>");
  }
  // The page must be there before the root is made, and the root before the manager, which comes
  // from it. The ASSERT macros return without a value, so this has to be a void function.
  void load() {
    ASSERT_EQ(go("page.html"), S_OK);
    root = newRoot();
    report(root, browser);
    CComPtr<IAnnotationManager> any;
    ASSERT_EQ(root->CreateManagerForType(CComBSTR(u"Sticker"), &any), S_OK);
    any->QueryInterface(IID_IStickerManager, reinterpret_cast<void**>(&manager));
    ASSERT_TRUE(manager);
  }
  // Assigning whole maps drops what an earlier use left behind, such as a reported url. The text
  // and its default start out equal, and a width or height of 0 asks for the default size.
  static void fill(Sticker& s, long id, long x, long y, long width, long height, const char* shown) {
    s.longs = {{"id", id}, {"x", x}, {"y", y}, {"width", width}, {"height", height}, {"color", 3}};
    s.texts = {{"text", shown}, {"defaultText", shown}};
  }
  // Searches the top document alone, not the documents of its frames. The result is null if
  // nothing has the id, so a caller that goes straight through the pointer needs the element to
  // exist.
  CComPtr<IHTMLElement> byId(const std::string& id) {
    CComPtr<IHTMLElementCollection> all;
    documentOf(root)->get_all(&all);
    CComPtr<IDispatch> item;
    all->item(CComVariant(tomelo::com::toUtf16(id).c_str()), CComVariant(0), &item);
    CComQIPtr<IHTMLElement> e(item.p);
    return CComPtr<IHTMLElement>(e.p);
  }
  // Reads the element's own style, not the one in effect: an empty text means that no visibility
  // was set on the element itself.
  std::string visibility(const std::string& id) {
    CComPtr<IHTMLStyle> style;
    byId(id)->get_style(&style);
    CComBSTR v;
    style->get_visibility(&v);
    return text(v);
  }
  // The script's own result is dropped; the HRESULT tells whether it ran. Tests see its effects in
  // the property object or in the tree.
  HRESULT run(const char16_t* code) {
    CComPtr<IHTMLWindow2> window;
    documentOf(root)->get_parentWindow(&window);
    CComVariant result;
    return window->execScript(CComBSTR(code), CComBSTR(u"JScript"), &result);
  }
  // The property objects outlive the tree and its managers, which hold them.
  Sticker s, other;
  // Declared after the property objects on purpose: members are destroyed in reverse order, so the
  // manager and the root go first, while the stickers they hold still exist.
  CComPtr<IWebBrowserTreeRoot> root;
  CComPtr<IStickerManager> manager;
};

TEST_F(StickerTest, AStickerIsInsertedWithItsSizeAndShownText) {
  load();
  fill(s, 7, 30, 40, 0, 0, "a <b>note</b> & \"more\"");
  EXPECT_EQ(manager->CreateSticker(&s, TRUE), S_OK);
  // The width and height of 0 passed in were replaced by the defaults, and these were written back
  // to the property object.
  EXPECT_EQ(s.longs["width"], 200);
  EXPECT_EQ(s.longs["height"], 150);
  EXPECT_EQ(s.texts["url"], url("page.html"));
  CComPtr<IHTMLElement> box = byId("s_7");
  ASSERT_TRUE(box);
  long left = 0, top = 0, width = 0;
  CComPtr<IHTMLStyle> style;
  box->get_style(&style);
  style->get_pixelLeft(&left);
  style->get_pixelTop(&top);
  style->get_pixelWidth(&width);
  EXPECT_EQ(left, 30);
  EXPECT_EQ(top, 40);
  EXPECT_EQ(width, 200);
  EXPECT_EQ(visibility("s_7"), "");  // shown: the script leaves the box's own visibility empty
  // Each part's id ends in the sticker's number, which keeps the parts of several stickers on one
  // page apart.
  for (const char* part : {"t_7", "ci_7", "ri_7", "c_7", "st_7", "ed_7", "r_7", "m_7"}) EXPECT_TRUE(byId(part)) << part;
  // The stored text is shown as text, never as markup.
  CComBSTR shown;
  byId("st_7")->get_innerText(&shown);
  EXPECT_EQ(text(shown), "a <b>note</b> & \"more\"");
  CComPtr<IHTMLElementCollection> all;
  documentOf(root)->get_all(&all);
  long before = 0;
  all->get_length(&before);

  // The same id again inserts nothing.
  fill(other, 7, 1, 1, 50, 50, "other");
  EXPECT_EQ(manager->CreateSticker(&other, TRUE), S_FALSE);
  long after = 0;
  // The collection is live, so the one fetched before the second call would count elements added
  // since.
  all->get_length(&after);
  EXPECT_EQ(after, before);
  EXPECT_EQ(manager->Reserved(0), E_NOTIMPL);
}

TEST_F(StickerTest, HiddenStickersAreShownByShowAll) {
  load();
  fill(s, 1, 10, 10, 120, 90, "a");
  fill(other, 2, 200, 10, 120, 90, "b");
  // FALSE inserts the sticker hidden: its elements are in the tree, with the visibility set on the
  // box.
  ASSERT_EQ(manager->CreateSticker(&s, FALSE), S_OK);
  ASSERT_EQ(manager->CreateSticker(&other, FALSE), S_OK);
  EXPECT_EQ(visibility("s_1"), "hidden");
  EXPECT_EQ(visibility("s_2"), "hidden");
  EXPECT_EQ(manager->ShowAll(), S_OK);
  // ShowAll writes an explicit "visible", unlike a sticker created shown, whose visibility stays
  // empty.
  EXPECT_EQ(visibility("s_1"), "visible");
  EXPECT_EQ(visibility("s_2"), "visible");
  // The root passes the switch on to the manager it created, so the stickers are hidden without a
  // call to the manager itself.
  EXPECT_EQ(root->SetAnnotationsVisible(FALSE), S_OK);
  EXPECT_EQ(visibility("s_2"), "hidden");
}

TEST_F(StickerTest, ThePageScriptReachesTheCallbackByName) {
  load();
  fill(s, 4, 10, 10, 120, 90, "shown");
  ASSERT_EQ(manager->CreateSticker(&s, TRUE), S_OK);
  // Each assignment in the script must arrive in the property object at once. The text is read
  // back first, so "shown" becomes "shown typed" only if both reading and writing work.
  EXPECT_EQ(run(u"var cb = document.all.item('s_4').callback; cb.x = 42; cb.y = 43; cb.width = 150;"
                u"cb.height = 100; cb.text = cb.text + ' typed';"),
            S_OK);
  EXPECT_EQ(s.longs["x"], 42);
  EXPECT_EQ(s.longs["y"], 43);
  EXPECT_EQ(s.longs["width"], 150);
  EXPECT_EQ(s.longs["height"], 100);
  EXPECT_EQ(s.texts["text"], "shown typed");

  CComPtr<IHTMLElement> box = byId("s_4");
  DISPID id = 0;
  LPOLESTR name = const_cast<LPOLESTR>(u"callback");
  // The callback is looked up by name on the element itself, as a script engine would do it, to
  // get at the object behind it.
  ASSERT_EQ(box->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  DISPPARAMS none{};
  CComVariant callback;
  ASSERT_EQ(box->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &callback, nullptr, nullptr), S_OK);
  ASSERT_EQ(callback.vt, VT_DISPATCH);
  struct Member {
    const char16_t* name;
    DISPID id;
  } members[] = {{u"SetId", 1}, {u"text", 10}, {u"width", 11}, {u"height", 12},
                 {u"x", 13},    {u"y", 14},    {u"remove", 20}};
  // The callback's member numbers are fixed values that callers may use without a lookup, so
  // changing one in the module has to fail here.
  for (const auto& m : members) {
    DISPID found = 0;
    LPOLESTR n = const_cast<LPOLESTR>(m.name);
    EXPECT_EQ(callback.pdispVal->GetIDsOfNames(IID_NULL, &n, 1, 0, &found), S_OK);
    EXPECT_EQ(found, m.id) << tomelo::com::toUtf8(m.name);
  }

  // Closed: the property object hears it once, and the callback does nothing after.
  EXPECT_EQ(run(u"var cb = document.all.item('s_4').callback; cb.remove(); cb.remove(); cb.x = 7;"), S_OK);
  EXPECT_EQ(s.removed, 1);
  EXPECT_EQ(s.longs["x"], 42);
}

TEST_F(StickerTest, AStickerAtAViewPointLandsWhereThePageIsScrolled) {
  load();
  show(400, 300);
  CComPtr<IHTMLElement> body;
  documentOf(root)->get_body(&body);
  CComQIPtr<IHTMLTextContainer> container(body.p);
  // The page is 2000 pixels high and the view 300, so an offset of 500 is within reach. It is read
  // back below, because the expected position rests on it.
  ASSERT_EQ(container->put_scrollTop(500), S_OK);
  long scrolled = 0;
  container->get_scrollTop(&scrolled);
  ASSERT_EQ(scrolled, 500);
  fill(s, 9, 20, 30, 100, 80, "here");
  EXPECT_EQ(manager->CreateStickerAtPoint(&s, TRUE), S_OK);
  EXPECT_EQ(s.longs["x"], 20);
  // The point's y of 30 plus the 500 scrolled gives 530; x stays 20, as the page is not scrolled
  // sideways.
  EXPECT_EQ(s.longs["y"], 530);
  CComPtr<IHTMLStyle> style;
  byId("s_9")->get_style(&style);
  long top = 0;
  style->get_pixelTop(&top);
  EXPECT_EQ(top, 530);
}

TEST_F(StickerTest, ThePicturesAreReadThroughResUrls) {
  load();
  const std::string folder = "res://" + tomelo::test::binDir() + "/TLDom.so/";
  struct Case {
    const char* name;
    size_t size;
  } cases[] = {{"sticker_close.gif", 133}, {"sticker_resize.gif", 114}};
  for (const auto& c : cases) {
    std::string bytes;
    // The callback has to have run by the time the call returns, since the bytes are checked right
    // after it.
    EXPECT_EQ(tomelo::html::LoadPageImage(browser, folder + c.name, [&](const std::string& b) { bytes = b; }), S_OK)
        << c.name;
    EXPECT_EQ(bytes.size(), c.size) << c.name;
    EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
  }
  // A name the module does not hold must give an error, or the sizes above would prove little
  // about the lookup.
  EXPECT_NE(tomelo::html::LoadPageImage(browser, folder + "missing.gif", [](const std::string&) {}), S_OK);
}

}  // namespace
}  // namespace tldom::test

namespace tldom::test {
namespace {

// The user's mouse on a sticker shown in a view window: what the page script reports to the property object.
class StickerMouseTest : public StickerTest {
 protected:
  // Runs before each mouse test and leaves a box of 120 by 90 at (20, 30) in the view. The
  // coordinates in the tests are worked out from these four numbers.
  void SetUp() override {
    load();
    view = show(400, 300);
    fill(s, 3, 20, 30, 120, 90, "note");
    ASSERT_EQ(manager->CreateSticker(&s, TRUE), S_OK);
    pump();
  }
  // SendMessage returns after the window has handled the message, so pump runs once the handler is
  // done and before the test looks at any result.
  void mouse(UINT message, int x, int y, WPARAM keys = 0) {
    SendMessage(view, message, keys, MAKELPARAM(x, y));
    pump();
  }
  HWND view = nullptr;
};

TEST_F(StickerMouseTest, ADragReportsTheNewPositionAndAClickNothing) {
  // Grabbed at (60, 60), 40 and 30 pixels into the box, let go at (110, 160).
  mouse(WM_LBUTTONDOWN, 60, 60, MK_LBUTTON);
  mouse(WM_MOUSEMOVE, 80, 100, MK_LBUTTON);
  mouse(WM_MOUSEMOVE, 110, 160, MK_LBUTTON);
  mouse(WM_LBUTTONUP, 110, 160);
  // The grab offset is kept during the drag: 110 - 40 = 70 across and 160 - 30 = 130 down.
  EXPECT_EQ(s.longs["x"], 70);
  EXPECT_EQ(s.longs["y"], 130);

  // Down and up without a move: nothing is reported.
  s.longs["x"] = -1;
  s.longs["y"] = -1;
  // The box now starts at (70, 130), so this press lands inside it. The -1 values would be
  // overwritten by any report, even one of an unchanged position.
  mouse(WM_LBUTTONDOWN, 100, 150, MK_LBUTTON);
  mouse(WM_LBUTTONUP, 100, 150);
  EXPECT_EQ(s.longs["x"], -1);
  EXPECT_EQ(s.longs["y"], -1);
}

TEST_F(StickerMouseTest, TheResizeHandleKeepsADimensionTooSmall) {
  // The handle: the title strip's lower end, at left 20 + 2 + (120 - 19), top 30 + 2 + (90 - 16).
  const int hx = 20 + 2 + 101 + 4, hy = 30 + 2 + 74 + 4;
  // With the numbers above the pointer is at (127, 110); the extra 4 puts it inside the handle
  // instead of on its corner.
  mouse(WM_MOUSEMOVE, hx, hy);
  mouse(WM_LBUTTONDOWN, hx, hy, MK_LBUTTON);
  mouse(WM_MOUSEMOVE, hx + 40, hy - 70, MK_LBUTTON);  // height 20: too small, kept
  mouse(WM_LBUTTONUP, hx + 40, hy - 70);
  // The width grows by the 40 pixels moved, 120 + 40 = 160, while the refused height stays at 90:
  // each dimension is judged on its own.
  EXPECT_EQ(s.longs["width"], 160);
  EXPECT_EQ(s.longs["height"], 90);

  // The handle followed the width but not the height, so it is now found 40 pixels further right
  // at the old y.
  mouse(WM_LBUTTONDOWN, hx + 40, hy, MK_LBUTTON);
  mouse(WM_MOUSEMOVE, hx - 100, hy + 30, MK_LBUTTON);  // width 20: too small, kept
  mouse(WM_LBUTTONUP, hx - 100, hy + 30);
  EXPECT_EQ(s.longs["width"], 160);
  // The pointer went 140 to the left, and 160 - 140 = 20 is refused; it went 30 down, and 90 + 30
  // = 120 is taken.
  EXPECT_EQ(s.longs["height"], 120);
}

TEST_F(StickerMouseTest, EditingInPlaceReportsTheTextTyped) {
  // A double click as the mouse gives it: a click, then the second press and its release.
  mouse(WM_LBUTTONDOWN, 60, 60, MK_LBUTTON);
  mouse(WM_LBUTTONUP, 60, 60);
  mouse(WM_LBUTTONDBLCLK, 60, 60, MK_LBUTTON);
  mouse(WM_LBUTTONUP, 60, 60);
  CComQIPtr<IHTMLTextAreaElement> editor(byId("ed_3").p);
  ASSERT_TRUE(editor);
  CComBSTR value;
  editor->get_value(&value);
  EXPECT_EQ(text(value), "note");
  EXPECT_EQ(visibility("ed_3"), "visible");
  // Puts the caret behind "note", so the typed characters are appended and the expected text is
  // "note <b>".
  SendMessage(view, WM_KEYDOWN, VK_END, 0);
  for (char c : std::string(" <b>")) SendMessage(view, WM_CHAR, WPARAM(c), 0), pump();
  mouse(WM_LBUTTONDOWN, 300, 250, MK_LBUTTON);  // elsewhere: the editor loses the focus
  mouse(WM_LBUTTONUP, 300, 250);
  EXPECT_EQ(visibility("ed_3"), "hidden");
  EXPECT_EQ(s.texts["text"], "note <b>");
  CComBSTR shown;
  byId("st_3")->get_innerText(&shown);
  EXPECT_EQ(text(shown), "note <b>");  // shown as text, not as markup
  // Had the typed text been parsed as markup, the document would now hold a B element.
  EXPECT_FALSE(element(documentOf(root), "B"));
}

TEST_F(StickerMouseTest, TheCloseButtonRemovesOnce) {
  // The button sits at the upper end of the title strip, in the same column as the resize handle:
  // (127, 36).
  const int cx = 20 + 2 + 101 + 4, cy = 30 + 2 + 4;
  mouse(WM_LBUTTONDOWN, cx, cy, MK_LBUTTON);
  mouse(WM_LBUTTONUP, cx, cy);
  EXPECT_EQ(s.removed, 1);
  CComPtr<IHTMLStyle> style;
  byId("s_3")->get_style(&style);
  CComBSTR display;
  style->get_display(&display);
  // Closing hides the box but leaves it in the tree, which is why the script below can still find
  // it by id and call remove again, without a second report.
  EXPECT_EQ(text(display), "none");
  EXPECT_EQ(run(u"document.all.item('s_3').callback.remove()"), S_OK);
  EXPECT_EQ(s.removed, 1);
}

}  // namespace
}  // namespace tldom::test

namespace tldom::test {
namespace {

TEST_F(StickerTest, AfterAReloadTheCallbackReachesTheNewPropertyObject) {
  load();
  fill(s, 5, 10, 10, 100, 80, "first");
  ASSERT_EQ(manager->CreateSticker(&s, TRUE), S_OK);
  ASSERT_EQ(root->Reload(), S_OK);  // the page again: its managers are let go of
  // The root and the manager have to be made anew after the reload; the old manager stays in the
  // fixture for the last check.
  root = newRoot();
  report(root, browser);
  CComPtr<IAnnotationManager> any;
  ASSERT_EQ(root->CreateManagerForType(CComBSTR(u"Sticker"), &any), S_OK);
  CComPtr<IStickerManager> fresh;
  any->QueryInterface(IID_IStickerManager, reinterpret_cast<void**>(&fresh));
  EXPECT_FALSE(fresh.IsEqualObject(manager));
  // The id 5 is free again because the reloaded page has no stickers. The two property objects
  // share it, so the script's write shows which one the callback is tied to.
  fill(other, 5, 10, 10, 100, 80, "second");
  ASSERT_EQ(fresh->CreateSticker(&other, TRUE), S_OK);
  EXPECT_EQ(run(u"document.all.item('s_5').callback.x = 99;"), S_OK);
  EXPECT_EQ(other.longs["x"], 99);
  EXPECT_EQ(s.longs["x"], 10);
  // The manager let go of no longer works on a page.
  EXPECT_EQ(manager->CreateSticker(&s, TRUE), E_FAIL);
}

TEST_F(StickerTest, AStickerAtAPointOfAFramesetLandsInTheFrameUnderIt) {
  write("top.html", "<html><frameset cols='200,*'><frame name=left src=page.html><frame name=right src=page.html>"
                    "</frameset></html>");
  ASSERT_EQ(go("top.html"), S_OK);
  show(400, 300);
  root = newRoot();
  report(root, browser);
  CComPtr<IAnnotationManager> any;
  // The manager belongs to the top root, whose document is the frameset; finding the frame under
  // the point is left to CreateStickerAtPoint.
  ASSERT_EQ(root->CreateManagerForType(CComBSTR(u"Sticker"), &any), S_OK);
  any->QueryInterface(IID_IStickerManager, reinterpret_cast<void**>(&manager));
  CComPtr<IWebBrowserTreeRoot> right = frameAt(root, {1});
  CComPtr<IHTMLElement> body;
  documentOf(right)->get_body(&body);
  CComQIPtr<IHTMLTextContainer> container(body.p);
  ASSERT_EQ(container->put_scrollTop(100), S_OK);
  // The left frame takes 200 pixels, so x = 250 falls 50 pixels into the right one, and y = 40
  // becomes 140 with its scroll offset of 100.
  fill(s, 6, 250, 40, 100, 80, "right");
  EXPECT_EQ(manager->CreateStickerAtPoint(&s, TRUE), S_OK);
  EXPECT_EQ(s.longs["x"], 50);   // the frame's own coordinates
  EXPECT_EQ(s.longs["y"], 140);  // plus the frame's scroll offset
  CComBSTR rightUrl;
  right->GetUrl(&rightUrl);
  // The address reported is that of the frame's page, not of the frameset.
  EXPECT_EQ(s.texts["url"], text(rightUrl));
  CComPtr<IHTMLElementCollection> all;
  documentOf(right)->get_all(&all);
  CComPtr<IDispatch> box;
  EXPECT_EQ(all->item(CComVariant(u"s_6"), CComVariant(0), &box), S_OK);
  EXPECT_TRUE(box);
}

}  // namespace
}  // namespace tldom::test
