// Drops onto the browser pagelet: refused drags kept from the browser's own target, stickers, URLs and files made into the book, and the sticker command.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/Main/TDragAndDropAnnotationData.h"
#include "Interface/System/Pagelet/TWebBrowser.h"
#include "Os/Utils/TGlobalResource.h"
#include "Platform/Gui/CommCtrl.h"
#include "Platform/Gui/Controls.h"
#include "Platform/Gui/Input.h"
#include "Platform/Html/View/HtmlView.h"
#include "Platform/Media/Sound.h"
#include "Platform/Win32/GlobalMemory.h"
#include "Platform/Win32/HeadlessUi.h"
#include "tests/Interface/System/Pagelet/BrowserPageletFixture.h"
#include "tests/Interface/System/Pagelet/DomStandIns.h"
#include "tests/Os/UserInterface/FakeProgressControl.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestHome.h"

namespace tomelo::test {
namespace {

// The browser control's own target: what reached it.
struct RecordingTarget : IDropTarget {
  // Hands out itself for IUnknown and IDropTarget alone, with a reference added for the caller.
  // For any other interface the out pointer stays null, as COM asks of a failed query.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDropTarget) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // The count is kept but nothing is deleted at zero: the object is a plain member of the fixture,
  // and the fixture decides how long it lives.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override { return answer("enter", effect); }
  STDMETHODIMP DragOver(DWORD, POINTL, DWORD* effect) override { return answer("over", effect); }
  STDMETHODIMP DragLeave() override {
    calls.push_back("leave");
    return S_OK;
  }
  STDMETHODIMP Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override { return answer("drop", effect); }
  // Enter, over and drop all answer through here, so a call that gets through leaves two traces:
  // its name in the list and DROPEFFECT_COPY in the effect. A test that sees COPY from the
  // pagelet's target therefore sees this target's answer passed back.
  HRESULT answer(const char* call, DWORD* effect) {
    calls.push_back(call);
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  // Starts at one for the fixture's own hold, so matched AddRef and Release calls never bring it
  // to zero.
  ULONG refs = 1;
  std::vector<std::string> calls;
};

// The sound pack in the resource chain while it lives.
struct SoundPack {
  SoundPack() : module(LoadLibraryEx((binDir() + "/Sounds/Viraraver.plr").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
    // Taken before AddLibrary, since the old count serves as the new library's index: with three
    // libraries in the chain it is 3, and 3 is what the destructor hands to RemoveLibrary.
    index = TGlobalResource().GetLibraryCount();
    TGlobalResource().AddLibrary(module);
  }
  ~SoundPack() {
    // Out of the chain first, then freed; the other way round the chain would for a moment hold a
    // handle to an unloaded module.
    TGlobalResource().RemoveLibrary(index);
    FreeLibrary(module);
  }
  HINSTANCE module;
  long index = 0;
};

// Copies the bytes into a new movable global block, the form in which a data source caches its
// data. Nothing here frees the block: it passes to the caller, and from there to the
// COleDataSource that caches it.
HGLOBAL blockOf(const void* bytes, size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  memcpy(GlobalLock(block), bytes, size);
  GlobalUnlock(block);
  return block;
}

// Fixture for drops that are played straight on the pagelet's IDropTarget. hosted() puts a pagelet
// up and fetches its target, source() builds the data, drag() plays the calls, and annotations()
// and the book's page count show what the drop made.
class BrowserDrop : public BrowserPageletTest {
 protected:
  void routes() override {
    serve("/a.htm", "<html><body>alpha</body></html>");
    // The field starts with "ab" and has a fixed width, so a drop has a known text to add to and a
    // box wide enough to hit.
    serve("/form.htm", "<html><body><p id='words'>alpha beta</p><input id='field' value='ab' style='width:200px'>"
                       "</body></html>");
  }
  void SetUp() override {
    BrowserPageletTest::SetUp();
    TContextModel::gContext->setBook(book_, false);
    // Registers the two formats only if nobody has done so yet. registered_ remembers it, so that
    // TearDown sets back to zero only what this fixture set.
    if (!TDragAndDropAnnotationData::gStickerFormat) {
      TDragAndDropAnnotationData::gStickerFormat = CLIPFORMAT(RegisterClipboardFormat("Sticker annotation data"));
      TDragAndDropAnnotationData::gKeywordFormat = CLIPFORMAT(RegisterClipboardFormat("Keyword annotation data"));
      registered_ = true;
    }
  }
  void TearDown() override {
    if (registered_) TDragAndDropAnnotationData::gStickerFormat = TDragAndDropAnnotationData::gKeywordFormat = 0;
    // Recorded dialogs are dropped here so that they don't count in the next test.
    headless::ClearRecorded();
    BrowserPageletTest::TearDown();
  }
  // The page shown on the left and selected; the pagelet's target is asked for as the browser's host does,
  // with the recording target in place of the browser's own, unless the browser's is to stay.
  ProbePagelet* hosted(TPageModel* page, bool load, bool recordBrowser = true) {
    book_->setPrimaryPage(page, false);
    book_->setSelectedPage(page, false);
    ProbePagelet* pagelet = hostPagelet(page);
    if (!pagelet) return nullptr;
    // Without load the pagelet is hosted but has no document yet, which is the state the sticker
    // tests need for their refusals.
    if (load) {
      if (control(pagelet)->Load() != S_OK) return nullptr;
      pump();
    }
    if (!recordBrowser) return pagelet;
    CComPtr<IDropTarget> own;
    // The browser's target goes in and the pagelet's own comes out. drag() talks to the one that
    // came out, so it is the pagelet that decides which calls go on to the recording target.
    pagelet->GetDropTarget(&browserTarget_, &own);
    // target_ takes its own reference before the local pointer lets go. A second hosted() in the
    // same test replaces the target of the first.
    target_ = own;
    return pagelet;
  }
  // A drag offering each format with its block.
  struct Offer {
    CLIPFORMAT format;
    std::string bytes;
  };
  static std::unique_ptr<COleDataSource> source(const std::vector<Offer>& offers) {
    auto made = std::make_unique<COleDataSource>();
    // The block is exactly as long as the string, so a text must already carry its closing zero;
    // text() sees to that.
    for (const Offer& o : offers) made->CacheGlobalData(o.format, blockOf(o.bytes.data(), o.bytes.size()));
    return made;
  }
  // Makes the closing zero part of the string, because size() doesn't count the hidden one: "ab"
  // gives three bytes.
  static std::string text(const std::string& t) { return t + std::string(1, '\0'); }
  // Gives the bytes of the pointer itself, not of the object it points to. The offer thus carries
  // only an address, and the object must outlive every drag made with it.
  static std::string address(const void* p) { return std::string(reinterpret_cast<const char*>(&p), sizeof p); }
  static CLIPFORMAT urlFormat() { return CLIPFORMAT(RegisterClipboardFormat("UniformResourceLocator")); }
  // Enter, over and drop; the effects each answered.
  std::vector<DWORD> drag(COleDataSource& data, POINTL at = {10, 10}) {
    // 0xFF is none of the effects the tests expect, so a call that leaves its effect unwritten
    // shows up in the comparison.
    std::vector<DWORD> effects(3, 0xFF);
    target_->DragEnter(data.GetDataObject(), 0, at, &effects[0]);
    target_->DragOver(0, at, &effects[1]);
    // Drop is called even when enter and over answered none, where OLE itself would call
    // DragLeave. This way the refusal of the drop is tested on its own.
    target_->Drop(data.GetDataObject(), 0, at, &effects[2]);
    return effects;
  }
  std::vector<TModelPtr<TAnnotationModel>> annotations(TPageModel* page) {
    std::vector<TModelPtr<TAnnotationModel>> found;
    TModelIterator* all = page->getAnnotations();
    while (all && all->hasMoreElements()) {
      TModelPtr<TObjectModel> entry;
      // Attach takes over the reference that nextElement returns without adding one; the list then
      // holds its own. Entries that are not annotations fail the cast and are let go at the end of
      // the round.
      entry.Attach(all->nextElement());
      if (auto* a = dynamic_cast<TAnnotationModel*>(static_cast<TObjectModel*>(entry))) found.emplace_back(a);
    }
    // The iterator belongs to the caller. It may be null, which the loop checks for and delete
    // ignores.
    delete all;
    return found;
  }
  // Puts a new property object with the flag on the book, so one test can switch the protection on
  // and off between its cases.
  void protect(bool value) {
    TModelPtr<TPropertyObjectModel> security;
    ASSERT_TRUE(TMetaManager::createModelInstance(T_PROPERTY_OBJECT_MODEL_NAME, &security, true));
    security->putBool("ModifyProtected", value);
    book_->putProperty("Security Properties", security);
  }

  // Declared before target_ on purpose of order: members die in reverse, so target_ is released
  // while the recording target it may refer to still exists.
  RecordingTarget browserTarget_;
  CComPtr<IDropTarget> target_;
  bool registered_ = false;
};

TEST_F(BrowserDrop, RefusedDragsAnswerNoneToTheEndAndNeverReachTheBrowser) {
  TModelPtr<TPageModel> page = addPage(server_.url("/a.htm"));
  TModelPtr<TPageModel> author = addPage(server_.url("/a.htm"));
  book_->addPageBeforeSummary(author);
  struct Case {
    const char* what;
    TPageModel* page;
    bool protectedBook;
    std::string url;
  } cases[] = {
      {"a mail address", page, false, "mailto:someone@example.com"},
      {"a script", page, false, "javascript:alert(1)"},
      {"a protected book", page, true, "http://example.com/x.htm"},
      {"the author's page before the summary", author, false, "http://example.com/x.htm"},
  };
  for (const Case& c : cases) {
    protect(c.protectedBook);
    ASSERT_NE(hosted(c.page, true), nullptr) << c.what;
    const int pages = book_->getPageCount();
    browserTarget_.calls.clear();
    // The address is offered as plain text too. Text alone goes to the browser, so this checks
    // that a refused address doesn't slip through as text.
    auto data = source({{urlFormat(), text(c.url)}, {CF_TEXT, text(c.url)}});
    EXPECT_EQ(drag(*data), (std::vector<DWORD>{DROPEFFECT_NONE, DROPEFFECT_NONE, DROPEFFECT_NONE})) << c.what;
    EXPECT_TRUE(browserTarget_.calls.empty()) << c.what;
    EXPECT_EQ(book_->getPageCount(), pages) << c.what;
    // The leave after a refused drag must stay away from the browser as well, which never saw the
    // enter.
    target_->DragLeave();
    EXPECT_TRUE(browserTarget_.calls.empty()) << c.what;
  }
  protect(false);
}

// All three effects are the recording target's COPY, so the pagelet passes on both the calls and
// the answers, and the list shows them in order.
TEST_F(BrowserDrop, TextAloneIsTheBrowsersFromEnterToDrop) {
  ASSERT_NE(hosted(addPage(server_.url("/a.htm")), true), nullptr);
  auto data = source({{CF_TEXT, text("typed words")}});
  EXPECT_EQ(drag(*data), (std::vector<DWORD>{DROPEFFECT_COPY, DROPEFFECT_COPY, DROPEFFECT_COPY}));
  EXPECT_EQ(browserTarget_.calls, (std::vector<std::string>{"enter", "over", "drop"}));
}

TEST_F(BrowserDrop, AStickerIsRefusedWhileLoadingAndMadeAtTheDropPointOnceLoaded) {
  DomStandIns dom;
  TModelPtr<TPageModel> page = addPage(server_.url("/a.htm"));
  ProbePagelet* pagelet = hosted(page, false);
  ASSERT_NE(pagelet, nullptr);
  // The 2 comes back below as the colour of the sticker. The object stays in scope for the whole
  // test because the offers hold only its address.
  TDragAndDropAnnotationData dragged(2);
  auto data = source({{TDragAndDropAnnotationData::gStickerFormat, address(&dragged)}});
  // The sticker's picture follows the pointer from enter to the drag's end, whatever the effect.
  DWORD effect = 0xFF;
  // Enter and leave are played by hand first, since the picture can only be looked at between
  // them; drag() would already have ended it.
  target_->DragEnter(data->GetDataObject(), 0, POINTL{10, 10}, &effect);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  EXPECT_NE(ImageList_GetDragImage(nullptr, nullptr), nullptr);
  target_->DragLeave();
  EXPECT_EQ(ImageList_GetDragImage(nullptr, nullptr), nullptr);
  // A full drag while still loading: the drop is refused too, not just the hovering.
  EXPECT_EQ(drag(*data), (std::vector<DWORD>{DROPEFFECT_NONE, DROPEFFECT_NONE, DROPEFFECT_NONE}));
  EXPECT_TRUE(annotations(page).empty());

  ASSERT_EQ(control(pagelet)->Load(), S_OK);
  pump();
  // IDropTarget takes screen points, while the sticker is placed in the window. Client point 30,
  // 40 is turned into a screen point here, and the record must show 30 40 again, so the pagelet
  // has to convert it back.
  CPoint screen(30, 40);
  pagelet->getBrowserWindow()->ClientToScreen(&screen);
  // Emptied just before the drop, so that the line found below can only come from it.
  DomRecord::lines.clear();
  SoundPack sounds;
  media::ClearRecordedSounds();
  EXPECT_EQ(drag(*data, POINTL{screen.x, screen.y}),
            (std::vector<DWORD>{DROPEFFECT_MOVE, DROPEFFECT_MOVE, DROPEFFECT_MOVE}));
  EXPECT_EQ(ImageList_GetDragImage(nullptr, nullptr), nullptr);
  EXPECT_TRUE(browserTarget_.calls.empty());
  std::vector<std::string> played;
  // Only starts are compared; other events recorded for a sound would otherwise add to the list.
  for (const media::SoundEvent& e : media::RecordedSounds())
    if (e.what == "start") played.push_back(e.name);
  EXPECT_EQ(played, std::vector<std::string>{"#107"});
  EXPECT_NE(std::find(DomRecord::lines.begin(), DomRecord::lines.end(), "sticker at 30 40"), DomRecord::lines.end());
  auto made = annotations(page);
  ASSERT_EQ(made.size(), 1u);
  auto* sticker = dynamic_cast<TStickerModel*>(static_cast<TAnnotationModel*>(made[0]));
  ASSERT_NE(sticker, nullptr);
  EXPECT_EQ(sticker->getColor(), 2u);
  EXPECT_EQ(sticker->getSize().x, 200);
  EXPECT_EQ(sticker->getSize().y, 150);
  EXPECT_EQ(std::string(static_cast<LPCSTR>(sticker->getContentUrl())), "http://stand.in/page.htm");

  // A keyword annotation shows the move effect, but its drop makes nothing.
  auto keyword = source({{TDragAndDropAnnotationData::gKeywordFormat, address(&dragged)}});
  EXPECT_EQ(drag(*keyword), (std::vector<DWORD>{DROPEFFECT_MOVE, DROPEFFECT_MOVE, DROPEFFECT_NONE}));
  EXPECT_EQ(annotations(page).size(), 1u);
  EXPECT_TRUE(browserTarget_.calls.empty());
}

TEST_F(BrowserDrop, TheStickerCommandWaitsForTheDocumentAndPlacesTheStickerAtTheCentre) {
  TModelPtr<TPageModel> page = addPage(server_.url("/a.htm"));
  ProbePagelet* pagelet = hosted(page, false);
  ASSERT_NE(pagelet, nullptr);
  CComQIPtr<IPageletSticker> stickers(control(pagelet));
  ASSERT_TRUE(stickers);
  // Cleared right before the command, so the single record counted next is the command's own
  // message.
  headless::ClearRecorded();
  EXPECT_EQ(stickers->NewSticker(1), E_FAIL);  // still loading: message 1135
  EXPECT_EQ(headless::Recorded().size(), 1u);
  EXPECT_TRUE(annotations(page).empty());

  {
    ASSERT_EQ(control(pagelet)->Load(), S_OK);
    pump();
    EXPECT_EQ(stickers->NewSticker(1), E_FAIL);  // no frame tree without the DOM services
  }
  DomStandIns dom;
  pagelet->Reload(0);
  pump();
  ASSERT_NE(pagelet->getTreeRoot(), nullptr);
  CRect client;
  pagelet->getBrowserWindow()->GetClientRect(&client);
  DomRecord::lines.clear();
  EXPECT_EQ(stickers->NewSticker(3), S_OK);
  // The expected place is worked out from the window's real size: a client area of 400 by 300
  // gives "sticker at 200 150".
  const CPoint centre = client.CenterPoint();
  EXPECT_NE(std::find(DomRecord::lines.begin(), DomRecord::lines.end(),
                      "sticker at " + std::to_string(centre.x) + " " + std::to_string(centre.y)),
            DomRecord::lines.end());
  auto made = annotations(page);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->getColor(), 3u);
  EXPECT_TRUE(made[0]->getTextContent().IsEmpty());
  CComPtr<IAnnotationProperties> object;
  // The model's text is empty, yet the object made from it offers "Your note" as its default text.
  // The hint is thus shown without being stored as the user's words.
  ASSERT_EQ(pagelet->createAnnotationObject(made[0], &object), S_OK);
  CComBSTR shown;
  object->GetString(CComBSTR(u"defaultText"), &shown);
  EXPECT_EQ(tomelo::pagelet::textOf(shown), "Your note");

  // A sticker the manager refuses belongs to no page.
  DomRecord::refuseSticker = true;
  EXPECT_EQ(stickers->NewSticker(3), E_FAIL);
  EXPECT_EQ(annotations(page).size(), 1u);
}

TEST_F(BrowserDrop, AUrlBecomesAPageAfterTheLeftPageTitledWithItsAddress) {
  TModelPtr<TPageModel> page = addPage(server_.url("/a.htm"));
  ASSERT_NE(hosted(page, true), nullptr);
  const int pages = book_->getPageCount();
  const std::string url = "http://example.com/some%20where/x.htm";
  auto data = source({{urlFormat(), text(url)}, {CF_TEXT, text(url)}});
  // Hovering answers LINK but the drop answers MOVE, so the last effect is not simply the hovering
  // one repeated.
  EXPECT_EQ(drag(*data), (std::vector<DWORD>{DROPEFFECT_LINK, DROPEFFECT_LINK, DROPEFFECT_MOVE}));
  EXPECT_TRUE(browserTarget_.calls.empty());
  ASSERT_EQ(book_->getPageCount(), pages + 1);
  // Right after the left page, titled with the address, and shown.
  TModelPtr<TPageModel> made;
  // One position past the left page. Attach takes over the reference getPageAt returns.
  made.Attach(book_->getPageAt(book_->getPagePosition(page) + 1));
  ASSERT_TRUE(made);
  // Only the host is looked for, which leaves open how the title writes the "%20" of the address.
  EXPECT_NE(std::string(static_cast<LPCSTR>(made->getTitle())).find("example.com"), std::string::npos)
      << static_cast<LPCSTR>(made->getTitle());
  TModelPtr<TPageModel> selected;
  book_->getSelectedPage(&selected);
  EXPECT_EQ(static_cast<TPageModel*>(selected), static_cast<TPageModel*>(made));
}

TEST_F(BrowserDrop, DroppedFilesEnterTheBookOneStepEach) {
  TModelPtr<TPageModel> page = addPage(server_.url("/a.htm"));
  TModelPtr<TPageModel> after = addPage(server_.url("/a.htm"));
  ASSERT_NE(hosted(page, true), nullptr);
  const std::string dir = ::testing::TempDir() + "drop57";
  std::filesystem::create_directories(dir + "/folder");
  for (const char* name : {"/one.htm", "/two.htm", "/folder/three.htm"}) {
    FILE* f = fopen((dir + name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("<html><body>file</body></html>", f);
    fclose(f);
  }
  const int pages = book_->getPageCount();
  ASSERT_LT(book_->getPagePosition(page), pages);
  // This block is ready made, so it goes to the data source directly instead of through source(),
  // which copies bytes.
  HGLOBAL files = tomelo::gui::makeDropFiles({dir + "/one.htm", dir + "/two.htm", dir + "/folder"}, POINT{0, 0});
  auto data = std::make_unique<COleDataSource>();
  data->CacheGlobalData(CF_HDROP, files);
  EXPECT_EQ(drag(*data), (std::vector<DWORD>{DROPEFFECT_LINK, DROPEFFECT_LINK, DROPEFFECT_MOVE}));
  EXPECT_GE(book_->getPageCount(), pages + 3);  // two pages, and the folder as a chapter with its page
  // The shown page was the left one: the spread moves on to the page after it.
  TModelPtr<TPageModel> left;
  book_->getPrimaryPage(&left);
  EXPECT_NE(static_cast<TPageModel*>(left), static_cast<TPageModel*>(page));
  // A null left page would also differ from the old one, so the check above needs this one beside
  // it.
  EXPECT_NE(static_cast<TPageModel*>(left), nullptr);
  std::filesystem::remove_all(dir);
}

TEST_F(BrowserDrop, ACancelAfterTheFirstFileLeavesOnePage) {
  TModelPtr<TPageModel> page = addPage(server_.url("/a.htm"));
  ASSERT_NE(hosted(page, true), nullptr);
  const std::string dir = ::testing::TempDir() + "cancel57";
  std::filesystem::create_directories(dir);
  for (const char* name : {"/one.htm", "/two.htm"}) {
    FILE* f = fopen((dir + name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("<html><body>file</body></html>", f);
    fclose(f);
  }
  FakeProgressControl progress;
  progress.cancelAfter = 1;  // the pane answers "cancelled" from its second question on
  // Declared after progress and so destroyed before it: the factory never outlives the control it
  // points to.
  FakeProgressFactory factory(&progress);
  const int pages = book_->getPageCount();
  auto data = std::make_unique<COleDataSource>();
  data->CacheGlobalData(CF_HDROP, tomelo::gui::makeDropFiles({dir + "/one.htm", dir + "/two.htm"}, POINT{0, 0}));
  // The drop still answers MOVE although it was cancelled, because the first file did enter the
  // book.
  EXPECT_EQ(drag(*data), (std::vector<DWORD>{DROPEFFECT_LINK, DROPEFFECT_LINK, DROPEFFECT_MOVE}));
  EXPECT_EQ(book_->getPageCount(), pages + 1);
  std::filesystem::remove_all(dir);
}

// The press in this window starts the drag of what the test offers.
std::function<void()> gOnPress;
// DoDragDrop runs its own message loop until the button is released, so a press handled here
// returns only when the drag is over. With no callback set, a press is handled like any other
// message.
LRESULT CALLBACK dragSourceProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN && gOnPress) {
    gOnPress();
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// Drags from a window beside the host onto the browser's view with the mouse, as a user does.
class BrowserViewDrag : public BrowserDrop {
 protected:
  void SetUp() override {
    BrowserDrop::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = dragSourceProc;
    wc.lpszClassName = "BrowserDragSource";
    RegisterClass(&wc);
    // The window covers 500 to 599 across and 0 to 99 down, so the press at 550, 50 hits its
    // middle and the first move to 520, 50 is still inside it.
    source_ = CreateWindowEx(0, "BrowserDragSource", "", WS_POPUP | WS_VISIBLE, 500, 0, 100, 100, nullptr, nullptr,
                             nullptr, nullptr);
  }
  void TearDown() override {
    gOnPress = nullptr;
    DestroyWindow(source_);
    BrowserDrop::TearDown();
  }
  DROPEFFECT dragTo(const std::vector<Offer>& offers, POINT to) {
    // Stands until DoDragDrop returns, so a drag that never started can't pass for one that was
    // refused with DROPEFFECT_NONE.
    DROPEFFECT result = 0xDEAD;
    // The lambda refers to this call's locals, which is why gOnPress is emptied before returning.
    // The data source is a temporary that lives until DoDragDrop is done.
    gOnPress = [&] { result = source(offers)->DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK); };
    using namespace tomelo::gui;
    injectMouseMove({550, 50});
    injectMouseButton(MouseButton::Left, true, {550, 50});
    injectMouseMove({520, 50});
    injectMouseMove(to);
    injectMouseButton(MouseButton::Left, false, to);
    // The whole gesture is injected before this pump, so the moves and the release follow the
    // press that starts the drag.
    tomelo::test::pumpMessages();
    gOnPress = nullptr;
    return result;
  }
  // The centre of an element of the shown page, on the screen.
  static POINT centreOf(HWND view, const char* id) {
    html::HtmlLayout* page = html::htmlViewLayout(view);
    html::ElementBox box;
    // A missing layout or element gives -1, -1; the test checks the field's x against zero before
    // it drags.
    if (!page || !page->elementBox(page->nodeById(id), box)) return POINT{-1, -1};
    // Element boxes are in page coordinates, so the scroll position is taken off before the point
    // becomes a screen point: left 8, width 200 and no scrolling give x 108.
    POINT at{box.left + box.offsetWidth / 2 - page->scrollLeft(), box.top + box.offsetHeight / 2 - page->scrollTop()};
    ClientToScreen(view, &at);
    return at;
  }
  static CComPtr<IHTMLElement> elementOf(IWebBrowser2* browser, const char16_t* id) {
    CComPtr<IDispatch> dispatch;
    CComPtr<IHTMLElement> element;
    if (browser && SUCCEEDED(browser->get_Document(&dispatch)))
      if (CComQIPtr<IHTMLDocument3> document(dispatch); document) document->getElementById(CComBSTR(id), &element);
    return element;
  }
  static std::string valueOf(IHTMLElement* element) {
    CComVariant value;
    if (!element || FAILED(element->getAttribute(CComBSTR(u"value"), 0, &value)) || value.vt != VT_BSTR) return "<none>";
    return com::toUtf8(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
  }

  HWND source_ = nullptr;
};

TEST_F(BrowserViewDrag, DragsOntoTheViewReachThePageletAndTextOnAFieldGoesIntoIt) {
  // The last argument leaves the browser's own target in place, because here real text has to
  // arrive in the field.
  ProbePagelet* pagelet = hosted(addPage(server_.url("/form.htm")), true, false);
  ASSERT_NE(pagelet, nullptr);
  HWND view = nullptr;
  CComQIPtr<IOleWindow> window(browserOf(pagelet));
  ASSERT_TRUE(window && window->GetWindow(&view) == S_OK);
  CComPtr<IHTMLElement> field = elementOf(browserOf(pagelet), u"field");
  ASSERT_TRUE(field);
  const POINT onField = centreOf(view, "field"), onWords = centreOf(view, "words");
  ASSERT_GE(onField.x, 0);
  struct Case {
    const char* what;
    std::vector<Offer> offers;
    POINT to;
    DROPEFFECT effect;
    std::string value;
    int newPages;
  } cases[] = {
      {"text onto the page's words", {{CF_TEXT, text("typed")}}, onWords, DROPEFFECT_NONE, "ab", 0},
      {"a mail address onto the field", {{urlFormat(), text("mailto:a@b.c")}, {CF_TEXT, text("mailto:a@b.c")}},
       onField, DROPEFFECT_NONE, "ab", 0},
      {"an address", {{urlFormat(), text("http://example.com/x.htm")}}, onWords, DROPEFFECT_MOVE, "ab", 1},
      {"text onto the field, its line break left out", {{CF_TEXT, text("typed\r\nhere")}}, onField, DROPEFFECT_COPY,
       "abtypedhere", 0},
  };
  for (const Case& c : cases) {
    // Each case starts again from "ab", so what a drop added stands behind it: "typed", line
    // break, "here" must give "abtypedhere".
    field->setAttribute(CComBSTR(u"value"), CComVariant(u"ab"), 0);
    const int pages = book_->getPageCount();
    EXPECT_EQ(dragTo(c.offers, c.to), c.effect) << c.what;
    EXPECT_EQ(valueOf(field), c.value) << c.what;
    EXPECT_EQ(book_->getPageCount(), pages + c.newPages) << c.what;
  }
}

}  // namespace
}  // namespace tomelo::test
