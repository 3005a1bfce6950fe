// The main view's commands over a library: the queue of shell opens, the export, send and publish lists, print jobs, paste and the system books.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Interface/Main/CDlgNewDocument.h"
#include "Interface/Main/COlePageDoc.h"
#include "Interface/Main/ISimplePublisher.h"
#include "Interface/Main/TBookSelection.h"
#include "Interface/Main/TLGui.h"
#include "Interface/Main/TOleDataObject.h"
#include "Interface/Main/TSystemBooks.h"
#include "Interface/Main/TTavuFrame.h"
#include "Interface/Main/TTavuView.h"
#include "Interface/Modes/TBookIcon.h"
#include "Interface/Modes/TLibraryManager.h"
#include "Interface/System/Pagelet/IPageletAnnotations.h"
#include "Interface/Utils/CPrintingEngine.h"
#include "tests/Interface/Wizard/WizardRuns.h"
#include "Os/UserInterface/TExtensionToShellNewHelper.h"
#include "Os/Utils/TLCommonStart.h"
#include "Os/Utils/TGlobalResource.h"
#include "Platform/Com/Bstr.h"
#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Gui/Dialog.h"
#include "Platform/Media/Sound.h"
#include "Platform/Win32/GlobalMemory.h"
#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Win32/ShellFolders.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/ShellExecute.h"
#include "tests/Data/Models/ModelSession.h"
#include "tests/Platform/Mail/FakeMailProgram.h"
#include "tests/support/TestHome.h"

namespace {

using Lines = std::vector<std::string>;

// The publisher as its dispatch interface answers: properties by dispatch id, and a count of the
// references the view still holds.
class FakePublisher : public IDispatch {
 public:
  // The three accepted ids get the same IDispatch pointer, and each success adds a reference. A
  // test can therefore expect the count to be back at 0 once the view is done.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != IID_ISimplePublisher) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
  // Nothing is deleted at zero: the tests keep the publisher on the stack and read the count after
  // the command.
  STDMETHODIMP_(ULONG) Release() override { return --references; }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Answers property reads that bring a place for the result, and notes each id before looking it
  // up. A failing checkResult becomes the result of the call itself and leaves the variant
  // untouched, which differs from a check that succeeds and says the system is not fit.
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    if (!(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
    asked.push_back(id);
    switch (id) {
      case ISimplePublisher::DISPID_CheckSystem:
        if (FAILED(checkResult)) return checkResult;
        result->vt = VT_BOOL;
        result->boolVal = fit ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
      case ISimplePublisher::DISPID_IsTomeloCode:
        result->vt = VT_BOOL;
        result->boolVal = ownCode ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
      case ISimplePublisher::DISPID_LastErrorCode:
        result->vt = VT_I4;
        result->lVal = code;
        return S_OK;
      case ISimplePublisher::DISPID_LastErrorString:
        result->vt = VT_BSTR;
        // A string returned in a variant belongs to the caller, so a fresh one is allocated for
        // each read.
        result->bstrVal = SysAllocString(tomelo::com::toUtf16(lastError).c_str());
        return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

  bool fit = true;
  bool ownCode = false;
  LONG code = 0;
  std::string lastError;
  HRESULT checkResult = S_OK;
  ULONG references = 0;
  std::vector<DISPID> asked;
};

// Not owned: it points to a publisher on a test's stack. Null makes the factory fail with
// E_OUTOFMEMORY, which is how a test plays a publisher that cannot be created.
FakePublisher* gPublisher = nullptr;

HRESULT createPublisher(REFIID riid, void** ppv) {
  return gPublisher ? gPublisher->QueryInterface(riid, ppv) : E_OUTOFMEMORY;
}

// The main frame as far as the view asks it: its page document.
class PageDocFrame : public CFrameWnd {
 public:
  // The view gets the address of the frame's own member, so what it does to the document can be
  // read back through frame_->document.
  LRESULT OnGetPageDoc(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(&document); }
  COlePageDoc document;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(PageDocFrame, CFrameWnd)
  ON_MESSAGE(WM_TAVU_GET_PAGE_DOC, OnGetPageDoc)
END_MESSAGE_MAP()

// Records what the update handler of a command set.
class RecordingUI : public CCmdUI {
 public:
  // This replaces the base class's method, so it has to set the flag itself by which the class
  // library knows that a handler chose the state.
  void Enable(BOOL on) override {
    enabled = on;
    m_bEnableChanged = TRUE;
  }
  void SetText(LPCSTR text) override { this->text = text ? text : ""; }
  BOOL enabled = FALSE;
  // A text no handler would set, so a command whose handler leaves the text alone can be told from
  // one that sets it empty.
  std::string text = "<none>";
};

// The view sits in a small frame that is also the application's main window, and COM hands out the
// test's publisher under the real class id. Tests set a current book or a selection, clear the
// records, send a command by number and then read what was recorded: sheets, boxes, sounds, print
// calls or launches.
class ViewCommandsTest : public tldata::test::ModelSession {
 protected:
  // The search path is kept because a test may take the mail program out of it; the destructor
  // puts it back.
  ViewCommandsTest() : path_(getenv("PATH") ? getenv("PATH") : "") {
    CoInitialize(nullptr);
    TContextModel::initGlobalContext();
    // Strings and the error texts come with the test program; the sounds from the shipped pack.
    sounds_ = LoadLibraryEx((tomelo::test::binDir() + "/Sounds/Viraraver.plr").c_str(), nullptr,
                            LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_NE(sounds_, nullptr);
    TGlobalResource().AddLibrary(sounds_);
    EXPECT_TRUE(TLGuiStart());  // the clipboard formats
    TOleDataObject::RegisterClipboardFormatA();
    frame_ = new PageDocFrame;
    EXPECT_TRUE(frame_->Create(nullptr, "Main"));
    app_->m_pMainWnd = frame_;
    view_ = new TTavuView;
    EXPECT_TRUE(view_->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), frame_, AFX_IDW_PANE_FIRST));
    // COM creates the publisher through this factory, so the view needs no switch for tests. The
    // factory must outlive its registration, which the destructor ends with the cookie.
    publisherFactory_ = std::make_unique<tomelo::com::BuiltinClassFactory>(createPublisher);
    EXPECT_EQ(CoRegisterClassObject(CLSID_SimplePublisher, publisherFactory_.get(), CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &publisherCookie_),
              S_OK);
    // Last step of the set-up, so nothing that starting the library or creating the windows
    // recorded is taken for the work of a command.
    clearRecords();
  }
  ~ViewCommandsTest() override {
    // A test's own publisher has gone out of scope by now, so the pointer is dropped before the
    // rest is taken down.
    gPublisher = nullptr;
    CoRevokeClassObject(publisherCookie_);
    TLibraryManager::exit();
    // The book windows are children of the view and go before it.
    dropWindows();
    view_->DestroyWindow();
    // A CFrameWnd deletes itself when its window is destroyed, so neither this pointer nor the
    // application's main window may be used afterwards.
    frame_->DestroyWindow();
    app_->m_pMainWnd = nullptr;
    // A test may have left the address of one of its locals on the clipboard, which must not reach
    // the next test.
    if (::OpenClipboard(nullptr)) {
      ::EmptyClipboard();
      ::CloseClipboard();
    }
    CPrintingEngine::setAnswerer(nullptr);
    tomelo::headless::SetAnswerer(nullptr);
    tomelo::shell::SetLauncher(nullptr);
    clearRecords();
    // The context lets go of its book first, then the books held for the test are released, and
    // only then does the context end.
    TContextModel::gContext->setBook(nullptr, true);
    held_.clear();
    TContextModel::exitGlobalContext();
    // The sound pack is removed as the last entry, which holds as long as a test leaves no library
    // of its own behind it. It leaves the list before it is unloaded, since the list would
    // otherwise name a module that is gone.
    TGlobalResource().RemoveLibrary(TGlobalResource().GetLibraryCount() - 1);
    FreeLibrary(sounds_);
    TLGuiStop();
    setenv("PATH", path_.c_str(), 1);
    unsetenv("TOMELO_PROGRAM_DIR");
    CoUninitialize();
  }

  // Called right before a command, so that what is recorded afterwards comes from that command and
  // not from setting up its books. The record of COlePageDoc is not included; tests that read it
  // clear it themselves.
  void clearRecords() {
    runs_.take();
    CPrintingEngine::clearCalls();
    tomelo::headless::ClearRecorded();
    tomelo::media::ClearRecordedSounds();
    tomelo::shell::ClearRecordedLaunches();
  }

  void command(UINT id) { view_->SendMessage(WM_COMMAND, id, 0); }
  void open(const char* path) {
    // The path travels as a newly allocated BSTR in the LPARAM, and nothing on this side keeps a
    // pointer to it. SendMessage returns when the view has handled the message, so a test can look
    // at the outcome at once.
    view_->SendMessage(WM_TAVU_IMPORT_PATH, 0, reinterpret_cast<LPARAM>(SysAllocString(tomelo::com::toUtf16(path).c_str())));
  }

  TBookModel* book(const char* name) {
    TModelPtr<TBookModel> made;
    EXPECT_TRUE(TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &made, true));
    made->setName(name);
    // The caller gets a plain pointer without a reference of its own. This entry keeps the book
    // alive until the destructor, so tests may use the pointer freely but must not release it.
    held_.emplace_back(made);
    return made;
  }
  TBookModel* catalog() {
    held_.emplace_back(GetSystemBook(1));
    return held_.back();
  }
  static void makeCurrent(TBookModel* book) {
    // Leaving a system book for none brings the last user book back: a second time leaves it too.
    TContextModel::gContext->setBook(book, true);
    if (!book) TContextModel::gContext->setBook(nullptr, true);
  }
  static TModelPtr<TBookModel> current() {
    TModelPtr<TBookModel> book;
    TContextModel::gContext->getBook(&book);
    return book;
  }
  // A case's windows go with it: a live window of the next case's current book would join its selection.
  void dropWindows() {
    for (auto& icon : icons_) icon->DestroyWindow();
    icons_.clear();
  }
  void select(TBookModel* book) {
    // The icon has to stay alive as long as it is in the library's selection. That is why the
    // tests empty the selection first and drop the windows after it. Ids count up from 100 and
    // start over once the windows are dropped.
    auto icon = std::make_unique<TBookIcon>(book);
    EXPECT_TRUE(icon->Create(nullptr, "book", WS_CHILD, CRect(0, 0, 10, 30), view_, 100 + int(icons_.size())));
    TLibraryManager::addBookInSelection(icon.get());
    icons_.push_back(std::move(icon));
  }

  // The wizards' sheets opened since the last call, cancelled unless the test finishes them.
  Lines wizardCalls() { return runs_.take(); }
  // How many boxes said a file is no book file.
  static size_t notABookFile() {
    size_t n = 0;
    for (const auto& r : tomelo::headless::Recorded())
      n += r.text.find("Only book files (.plx) can be imported.") != std::string::npos;
    return n;
  }
  wizard::test::WizardRuns runs_;
  static std::vector<int> sounds() {
    std::vector<int> ids;
    for (const auto& e : tomelo::media::RecordedSounds())
      if (e.what == "start" && e.name.size() > 1 && e.name[0] == '#') ids.push_back(std::atoi(e.name.c_str() + 1));
    return ids;
  }
  // What was shown to the user, all texts of each report joined.
  static Lines shown() {
    Lines out;
    for (const auto& r : tomelo::headless::Recorded()) out.push_back(r.caption + "|" + r.text);
    return out;
  }

  std::string path_;
  HMODULE sounds_ = nullptr;
  PageDocFrame* frame_ = nullptr;
  TTavuView* view_ = nullptr;
  std::vector<std::unique_ptr<TBookIcon>> icons_;
  // Holds the references behind the plain book pointers the tests work with.
  std::vector<TModelPtr<TBookModel>> held_;
  std::unique_ptr<tomelo::com::BuiltinClassFactory> publisherFactory_;
  DWORD publisherCookie_ = 0;
};

// This library has no shelf: the import wizard says so before its sheet opens, and the shell's opens arrive while it
// does.
TEST_F(ViewCommandsTest, ShellOpensDuringAnImportAreImportedAfterItInOrderEachOnce) {
  bool reentered = false;
  size_t boxesDuring = 0;
  // The answerer runs while the import command is still on the stack, which makes the opens below
  // arrive in the middle of it. The flag lets that happen once, although later boxes come through
  // here too.
  tomelo::headless::SetAnswerer([&](const tomelo::headless::ModalRecord& box) {
    if (box.text.find("has room for another book") != std::string::npos && !reentered) {
      reentered = true;
      open("/books/b.tbk");
      open("/books/c.tbk");
      open("/books/b.tbk");
      // Counted before the box is answered: each open has returned by now, so a count of 0 means
      // the paths were only queued.
      boxesDuring = notABookFile();
    }
    return IDOK;
  });
  // The queue is worked off before the command returns, so the counts below can be read straight
  // away. Three opens, b, c and b again, give two reports, because the second b was already
  // waiting.
  command(15803);
  EXPECT_TRUE(reentered);
  EXPECT_EQ(boxesDuring, 0u) << "nothing else is imported while the first import runs";
  EXPECT_TRUE(wizardCalls().empty());
  EXPECT_EQ(notABookFile(), 2u) << "b, then c, each once: files that are no book files open no sheet";
  // The queue is empty again: the next open imports at once.
  tomelo::headless::SetAnswerer(nullptr);
  tomelo::headless::ClearRecorded();
  open("/books/b.tbk");
  EXPECT_EQ(notABookFile(), 1u);
}

TEST_F(ViewCommandsTest, ExportSendAndPublishTakeTheSelectionOrTheCurrentBookAndLeaveSystemBooksOut) {
  // Left at its defaults it reports a fit system, so the publish cases get as far as the wizard.
  FakePublisher publisher;
  gPublisher = &publisher;
  tomelo::test::FakeMailProgram mailer;
  TBookModel* atlas = book("Atlas");
  TBookModel* bern = book("Bern");
  TBookModel* cairo = book("Cairo");
  TBookModel* system = catalog();
  // A selection goes before the current book, and system books are taken out of it. With Cairo
  // current and Bern, the catalog and Atlas selected, the export gets "Bern|Atlas" in that order.
  // A selection of system books alone does not fall back to the current Atlas: no sheet opens and
  // sound 122 plays. Publishing takes a single book, so two selected books give way to the current
  // Cairo, while one selected Bern wins over it.
  struct Case {
    const char* name;
    TBookModel* current;
    std::vector<TBookModel*> selection;
    UINT command;
    Lines calls;
    std::vector<int> sounds;
  } cases[] = {
      {"export: no book", nullptr, {}, 15804, {}, {122}},
      {"export: system book", system, {}, 15804, {}, {122}},
      {"export: current", atlas, {}, 15804, {"export Atlas"}, {}},
      {"export: selection", cairo, {bern, system, atlas}, 15804, {"export Bern|Atlas"}, {}},
      {"export: only system books selected", atlas, {system}, 15804, {}, {122}},
      {"send: selection", nullptr, {system, cairo}, 15874, {"send Cairo"}, {}},
      {"send: system book", system, {}, 15874, {}, {122}},
      {"publish: two selected", cairo, {atlas, bern}, 15875, {"publish Cairo"}, {}},
      {"publish: one selected", cairo, {bern}, 15875, {"publish Bern"}, {}},
      {"publish: the system book selected", cairo, {system}, 15875, {}, {122}},
      {"publish: system book", system, {atlas, bern}, 15875, {}, {122}},
      {"publish: no book", nullptr, {}, 15875, {}, {122}},
  };
  for (const Case& c : cases) {
    makeCurrent(c.current);
    for (TBookModel* b : c.selection) select(b);
    // After the books are set up, so that sounds from changing the current book do not count.
    clearRecords();
    command(c.command);
    EXPECT_EQ(wizardCalls(), c.calls) << c.name;
    EXPECT_EQ(sounds(), c.sounds) << c.name;
    EXPECT_TRUE(shown().empty()) << c.name;
    // The view has to give back each reference it took, also when it refuses the command.
    EXPECT_EQ(publisher.references, 0u) << c.name;
    TLibraryManager::emptyBookSelection();
    dropWindows();
  }
}

TEST_F(ViewCommandsTest, SendWithoutAMailProgramReportsItAndStartsNothing) {
  tomelo::test::FakeMailProgram::removeFromPath();
  // A book that can be sent, so the missing mail program is the one reason left to stop. The user
  // gets a report and not the refusal sound.
  makeCurrent(book("Atlas"));
  command(15874);
  EXPECT_TRUE(wizardCalls().empty());
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_NE(shown()[0].find("no mail program is set up"), std::string::npos) << shown()[0];
  EXPECT_TRUE(sounds().empty());
}

TEST_F(ViewCommandsTest, AnUnfitOrMissingPublisherIsReportedWithItsOwnTextElseTheServiceText) {
  const std::string service = "The Web publishing service is not available.";
  // Which text is reported depends on the flag and the code. With the publisher's own flag,
  // 1798000 has a text of its own, while 5 has none and falls back to the service text; the
  // publisher's string is not used for either. Without the flag that string is shown, or the
  // service text if it is empty. A check that fails outright also reports the string.
  struct Case {
    const char* name;
    bool registered;
    HRESULT check;
    bool fit, ownCode;
    LONG code;
    const char* lastError;
    std::string text;  // in the report
  } cases[] = {
      {"no publisher", false, S_OK, true, false, 0, "", service},
      {"its own code", true, S_OK, false, true, 1798000, "ignored", "The publishing server refused the name."},
      {"its own flag on a foreign code", true, S_OK, false, true, 5, "ignored", service},
      {"the system's error", true, S_OK, false, false, 5, "The server said no.", "The server said no."},
      {"no text at all", true, S_OK, false, false, 5, "", service},
      {"the check itself failed", true, E_FAIL, true, false, 0, "Check failed.", "Check failed."},
  };
  makeCurrent(book("Atlas"));
  for (const Case& c : cases) {
    FakePublisher publisher;
    publisher.checkResult = c.check;
    publisher.fit = c.fit;
    publisher.ownCode = c.ownCode;
    publisher.code = c.code;
    publisher.lastError = c.lastError;
    // With null the factory fails, and the view has to report a publisher it could not create.
    gPublisher = c.registered ? &publisher : nullptr;
    clearRecords();
    command(15875);
    EXPECT_TRUE(wizardCalls().empty()) << c.name;
    ASSERT_EQ(shown().size(), 1u) << c.name;
    // The advice is the same in each report; the cause checked next is what differs.
    EXPECT_NE(shown()[0].find("publishing service, then try again"), std::string::npos) << c.name << ": " << shown()[0];
    EXPECT_NE(shown()[0].find(c.text), std::string::npos) << c.name << ": " << shown()[0];
    EXPECT_EQ(publisher.references, 0u) << c.name;
    // The publisher ends with this pass, so the pointer to it goes first.
    gPublisher = nullptr;
  }
}

// The publisher the program installs (BookPress over WebPost.dll, both in the program folder) finds the system fit.
TEST_F(ViewCommandsTest, TheInstalledPublisherPassesItsSystemCheck) {
  // While the fake is registered it would be created in place of the installed server. The cookie
  // is zeroed so that the destructor does not revoke the old registration a second time.
  CoRevokeClassObject(publisherCookie_);
  publisherCookie_ = 0;
  ASSERT_EQ(tomelo::com::registerServerModule(tomelo::test::testsDir() + "/BookPress.so", true), S_OK);
  makeCurrent(book("Atlas"));
  clearRecords();
  command(15875);
  EXPECT_EQ(wizardCalls(), (Lines{"publish Atlas"}));
  // The message is evaluated only when the check fails, and then there is a first element to read.
  EXPECT_TRUE(shown().empty()) << shown()[0];
}

TEST_F(ViewCommandsTest, APrintJobPrintsTheCurrentBookOnceOnlyTheFirstAsksAndEndsAtAFailure) {
  TBookModel* atlas = book("Atlas");
  TBookModel* bern = book("Bern");
  TBookModel* cairo = book("Cairo");
  // The pages the engine is asked to print, by the book's name and "author" or "summary".
  std::map<TPageModel*, std::string> names;
  std::vector<TModelPtr<TPageModel>> pages;  // held, so that the view is given these very models
  // The engine reports the pages it is given by address. The names are therefore filed under the
  // address of each author and summary page, and these do not change when the vector grows.
  for (TBookModel* b : {atlas, bern, cairo}) {
    pages.emplace_back().Attach(b->getPageBeforeSummaryAt(1));
    names[pages.back()] = std::string(b->getName()) + " author";
    pages.emplace_back().Attach(b->getSummary());
    names[pages.back()] = std::string(b->getName()) + " summary";
  }
  // "upper" is the number of books and "step" the number of the next one: three books give "upper
  // 3" and end with "step 4". The first page printed carries 2 and the later ones 1. Bern, both
  // current and selected, counts once and keeps its place in the selection. A failing page is
  // followed by "destroy" at once, without a step or another book. With no book the engine is
  // still created and destroyed.
  struct Case {
    const char* name;
    TBookModel* current;
    std::vector<TBookModel*> selection;
    int failing;  // the print call (from 1) that fails; 0 none
    Lines steps;
  } cases[] = {
      {"nothing to print", nullptr, {}, 0, {"create 1", "destroy"}},
      {"the current book",
       atlas,
       {},
       0,
       {"create 1", "upper 1", "print Atlas author 2", "print Atlas summary 1", "step 2", "destroy"}},
      {"current and selection",
       atlas,
       {bern, cairo},
       0,
       {"create 1", "upper 3", "print Atlas author 2", "print Atlas summary 1", "step 2", "print Bern author 1",
        "print Bern summary 1", "step 3", "print Cairo author 1", "print Cairo summary 1", "step 4", "destroy"}},
      {"current among the selection",
       bern,
       {atlas, bern},
       0,
       {"create 1", "upper 2", "print Atlas author 2", "print Atlas summary 1", "step 2", "print Bern author 1",
        "print Bern summary 1", "step 3", "destroy"}},
      {"the current book fails", atlas, {bern}, 1, {"create 1", "upper 2", "print Atlas author 2", "destroy"}},
      {"a summary fails",
       nullptr,
       {atlas, bern},
       2,
       {"create 1", "upper 2", "print Atlas author 2", "print Atlas summary 1", "destroy"}},
  };
  for (const Case& c : cases) {
    makeCurrent(c.current);
    for (TBookModel* b : c.selection) select(b);
    clearRecords();
    int printed = 0;
    // True lets the job go on. The counter starts at 1 with the first page, so a failing value of
    // 0 matches no call. The engine must be reachable through the view during the job and gone
    // after it.
    CPrintingEngine::setAnswerer([&](TPageModel*, int) {
      EXPECT_NE(view_->getPrintingEngine(), nullptr);
      return ++printed != c.failing;
    });
    command(15806);
    Lines steps;
    for (const auto& call : CPrintingEngine::calls())
      steps.push_back(call.what + (call.item ? " " + names[call.item] : "") +
                      (call.what == "destroy" ? "" : " " + std::to_string(call.value)));
    EXPECT_EQ(steps, c.steps) << c.name;
    EXPECT_EQ(view_->getPrintingEngine(), nullptr) << c.name;
    EXPECT_EQ(::GetDlgItem(frame_->m_hWnd, 1), nullptr) << c.name << ": the engine's window is closed";
    TLibraryManager::emptyBookSelection();
    dropWindows();
  }
}

TEST_F(ViewCommandsTest, PastedFilesMakeOneBookAndPagesOrAddressesAreOfferedButDoNothing) {
  const std::string folder = tomelo::test::makeTempDir("paste");
  std::ofstream(folder + "/a.htm") << "<p>a</p>";
  std::ofstream(folder + "/b.htm") << "<p>b</p>";
  // Its address is what goes on the clipboard, so it has to stay in place until the last paste of
  // the test.
  TBookSelection dragged;
  // Replaces whatever the clipboard held, and an empty list just empties it. After
  // SetClipboardData a block belongs to the clipboard and is not freed here. The ASSERT leaves
  // only this lambda, not the test.
  auto offer = [&](std::vector<UINT> formats) {
    ASSERT_TRUE(::OpenClipboard(view_->m_hWnd));
    ::EmptyClipboard();
    for (UINT format : formats) {
      HGLOBAL block = nullptr;
      if (format == CF_HDROP) {
        block = tomelo::gui::makeDropFiles({folder + "/a.htm", folder + "/b.htm"}, POINT{0, 0});
      } else {
        // The clipboard takes movable memory. For formats other than files the block holds a
        // pointer and not the object, which works because both sides are in the same process.
        block = ::GlobalAlloc(GMEM_MOVEABLE, sizeof(void*));
        TBookSelection* address = &dragged;
        memcpy(::GlobalLock(block), &address, sizeof address);
        ::GlobalUnlock(block);
      }
      ::SetClipboardData(format, block);
    }
    ::CloseClipboard();
  };
  // Files alone change the menu text. A page or an address enables the command, yet pasting it
  // opens no sheet, plays no sound and reports nothing.
  struct Case {
    const char* name;
    UINT format;
    bool made;  // whether the wizard is finished; this library has no shelf, so it makes no book either way
    std::string text;
    BOOL enabled;
    Lines calls;
    std::vector<int> sounds;
  } cases[] = {
      {"nothing", 0, false, "&Paste\tCtrl+V", FALSE, {}, {}},
      {"files", CF_HDROP, true, "&Paste Files\tCtrl+V", TRUE, {}, {}},
      {"files, no book made", CF_HDROP, false, "&Paste Files\tCtrl+V", TRUE, {}, {}},
      {"a page", TOleDataObject::CF_TOMELO_PAGE, false, "&Paste\tCtrl+V", TRUE, {}, {}},
      {"an address", TOleDataObject::CF_TOMELO_URL, false, "&Paste\tCtrl+V", TRUE, {}, {}},
  };
  for (const Case& c : cases) {
    offer(c.format ? std::vector<UINT>{c.format} : std::vector<UINT>{});
    RecordingUI ui;
    // The id is set by hand since no menu is involved; DoUpdate uses it to find the view's update
    // handler.
    ui.m_nID = 15854;
    EXPECT_TRUE(ui.DoUpdate(view_, FALSE)) << c.name;
    EXPECT_EQ(ui.text, c.text) << c.name;
    EXPECT_EQ(ui.enabled, c.enabled) << c.name;
    clearRecords();
    runs_.finishWhen([&](const std::string&) { return c.made; });
    command(15854);
    EXPECT_EQ(wizardCalls(), c.calls) << c.name;
    if (c.format == CF_HDROP)
      EXPECT_EQ(shown(), (Lines{"Tomelo|None of the shelves of your library has room for another book.\nMake room on a "
                                "shelf, by moving a book to the trash or to another bookcase, then try again."}))
          << c.name;
    EXPECT_EQ(sounds(), c.sounds) << c.name;
  }
  // The library's drag selection gets the books of a book selection on the clipboard.
  offer({TOleDataObject::CF_TOMELO_BOOK, TBookSelection::gFormat});
  command(15854);
  // The very same object is expected and not an equal one, because the clipboard carried its
  // address.
  EXPECT_EQ(TLibraryManager::getDragSelection(), &dragged);
  EXPECT_TRUE(wizardCalls().empty());
}

TEST_F(ViewCommandsTest, TheSystemBookCommandsMakeTheirBookCurrent) {
  TBookModel* atlas = book("Atlas");
  struct Case {
    UINT command;
    int kind;
  } cases[] = {{15812, 1}, {15813, 2}, {15814, 0}};
  for (const Case& c : cases) {
    // Each pass starts from a user book, so that a command without effect would leave Atlas
    // current and fail the check.
    makeCurrent(atlas);
    command(c.command);
    EXPECT_EQ(current(), GetSystemBook(c.kind)) << c.command;
    // Needed next to the comparison: two nulls would be equal too, and a missing system book would
    // pass.
    EXPECT_NE(current(), nullptr) << c.command;
  }
  // A library without a help book keeps its current book.
  ASSERT_EQ(GetSystemBook(3), nullptr);
  makeCurrent(atlas);
  command(15815);
  EXPECT_EQ(current(), atlas);
}

TEST_F(ViewCommandsTest, ViewInBrowserIsOfferedOutsideTheLibraryForAPageTheBrowserCanShow) {
  const std::string file = tomelo::test::makeTempDir("page") + "/page.htm";
  std::ofstream(file) << "<html></html>";
  std::vector<std::vector<std::string>> started;
  // Stands in for starting a program: the argument list is kept and nothing is run.
  tomelo::shell::SetLauncher([&](const std::vector<std::string>& argv, const std::string&) {
    started.push_back(argv);
    return 42;
  });
  TBookModel* atlas = book("Atlas");
  TModelPtr<TPageModel> page;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &page, true));
  TModelPtr<TContentsBagModel> bag;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, &bag, false));
  makeCurrent(atlas);
  // The same file page is offered in book mode and refused in library mode, so the mode alone can
  // decide. The internal page and the missing page show that outside the library the address
  // counts as well.
  struct Case {
    const char* name;
    std::string url;
    int mode;
    BOOL offered;
  } cases[] = {
      {"a file page", "file://" + file, TContextModel::kBookMode, TRUE},
      {"in the library", "file://" + file, TContextModel::kLibraryMode, FALSE},
      {"an internal page", "internal://neutral/10015", TContextModel::kPageMode, FALSE},
      {"no page", "", TContextModel::kBookMode, FALSE},
  };
  for (const Case& c : cases) {
    TModelPtr<TContentModel> content;
    if (!c.url.empty()) content.Attach(bag->getContentForUrl(c.url.c_str()));
    // Content, selected page and view mode are all in place before the update handler is asked.
    // Without an address both the content and the selected page are null.
    page->setContent(content, true);
    atlas->setSelectedPage(c.url.empty() ? nullptr : static_cast<TPageModel*>(page), true);
    TContextModel::gContext->setViewMode(c.mode, true);
    RecordingUI ui;
    ui.m_nID = 15882;
    ui.DoUpdate(view_, FALSE);
    EXPECT_EQ(ui.enabled, c.offered) << c.name;
    started.clear();
    command(15882);
    // A disabled command is not carried out.
    EXPECT_EQ(started.size(), c.offered ? 1u : 0u) << c.name;
    if (!started.empty()) {
      // The page is the last argument of the launch, whatever program comes before it.
      EXPECT_NE(started[0].back().find("page.htm"), std::string::npos) << c.name;
    }
  }
}

TEST_F(ViewCommandsTest, ThePrintCommandsOfTheClassLibraryPrintTheView) {
  std::vector<std::string> opened;
  tomelo::shell::SetLauncher([&](const std::vector<std::string>& argv, const std::string&) {
    opened.push_back(argv.back());
    return 42;
  });
  // The file is written first and its path handed to the launcher as the last argument. It is read
  // back here because nothing really opens it.
  command(57609);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(opened[0].find(".pdf"), std::string::npos) << opened[0];
  std::ifstream preview(opened[0]);
  // Four zero bytes to read into: if the file is missing they stay as they are, and the comparison
  // fails instead of reading nothing unnoticed.
  std::string head(4, '\0');
  preview.read(head.data(), 4);
  EXPECT_EQ(head, "%PDF");
  std::remove(opened[0].c_str());
  command(57608);  // the print dialog, undriven, prints to the file it proposes
  ASSERT_EQ(tomelo::headless::Recorded().size(), 1u);
  EXPECT_EQ(tomelo::headless::Recorded()[0].answer, IDOK);
  // Still the one launch from the command before.
  EXPECT_EQ(opened.size(), 1u) << "a print is not opened";
  std::string documents;
  ASSERT_TRUE(tomelo::win32::SpecialFolderPath(CSIDL_PERSONAL, &documents));
  std::ifstream printed(documents + "/Document.pdf");
  std::string start(4, '\0');
  printed.read(start.data(), 4);
  EXPECT_EQ(start, "%PDF");
  // Removed so that a later run cannot pass on the file of this one.
  std::remove((documents + "/Document.pdf").c_str());
}

TEST_F(ViewCommandsTest, EditingAPageOpensItsBooksPropertiesOrLinksItsFileWhenItsTypeHasANewTemplate) {
  TLCommonStart();
  struct Stop {
    ~Stop() { TLCommonStop(); }  // also when a check below ends the test
  } stop;
  // The entry makes .doc a type with a template. Nothing is entered for .zzq, so the page with
  // data.zzq is expected to link nothing.
  TExtensionToShellNewHelper::s_pMapExtToShellNew->put(".doc", new CShellNewItem);
  const std::string folder = tomelo::test::makeTempDir("edit");
  TBookModel* atlas = book("Atlas");
  makeCurrent(atlas);
  TModelPtr<TContentsBagModel> bag;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, &bag, false));
  struct Case {
    const char* name;
    bool property;
    std::string url;
    Lines wizard;
    Lines document;
  } cases[] = {
      {"a property page", true, "", {"properties \"Atlas\""}, {}},
      {"a document", false, "file://" + folder + "/report.doc", {}, {"link " + folder + "/report.doc"}},
      {"a type without template", false, "file://" + folder + "/data.zzq", {}, {}},
      {"a Web page", false, "http://example.org/a.html", {}, {}},
  };
  for (const Case& c : cases) {
    TModelPtr<TPageModel> page;
    ASSERT_TRUE(TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &page, true));
    if (c.property) {
      TModelPtr<TPropertyObjectModel> properties;
      properties.Attach(page->getDefaultProperty(true));
      // This value is what sets the property page apart from an ordinary page without content.
      properties->putString("Pagelet-Type", "property");
    }
    TModelPtr<TContentModel> content;
    if (!c.url.empty()) content.Attach(bag->getContentForUrl(c.url.c_str()));
    page->setContent(content, true);
    atlas->setSelectedPage(page, true);
    clearRecords();
    // A record of its own that clearRecords leaves alone; without this the link of an earlier case
    // would be counted again.
    COlePageDoc::Recorded().clear();
    command(15811);
    EXPECT_EQ(wizardCalls(), c.wizard) << c.name;
    EXPECT_EQ(COlePageDoc::Recorded(), c.document) << c.name;
  }
  atlas->setSelectedPage(nullptr, true);
}

TEST_F(ViewCommandsTest, InsertedFilesBecomePagesOfTheTargetChapter) {
  // The controllers' server is loaded from the program folder only.
  setenv("TOMELO_PROGRAM_DIR", tomelo::test::binDir().c_str(), 1);
  ASSERT_EQ(tomelo::com::registerServerModule(tomelo::test::binDir() + "/TLControl.so", true), S_OK);
  const std::string file = tomelo::test::makeTempDir("insert") + "/notes.htm";
  std::ofstream(file) << "<p>notes</p>";
  TBookModel* atlas = book("Atlas");
  TModelPtr<TMediaShelfModel> shelf;  // the controllers change only books on a shelf
  ASSERT_TRUE(TMetaManager::createModelInstance(T_MEDIA_SHELF_MODEL_NAME, &shelf, true));
  shelf->addMedium(atlas);
  makeCurrent(atlas);
  TModelPtr<TChapterModel> chapter;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_CHAPTER_MODEL_NAME, &chapter, true));
  TModelPtr<TSummaryModel> summary;
  summary.Attach(atlas->getSummary());
  summary->addPage(chapter, true);
  // Reads the chapter afresh on each call, so it can be compared before and after an insert. The
  // iterator belongs to the caller and is deleted here, and a chapter that returns none gives an
  // empty list. A page without content appears as an empty text, so it still counts.
  auto urls = [&] {
    Lines out;
    TModelIterator* pages = chapter->getPages();
    while (pages && pages->hasMoreElements()) {
      TModelPtr<TObjectModel> entry;
      entry.Attach(pages->nextElement());
      TModelPtr<TContentModel> content;
      content.Attach(static_cast<TPageModel*>(static_cast<TObjectModel*>(entry))->getContent());
      out.emplace_back(content ? static_cast<LPCSTR>(content->getUrl()) : "");
    }
    delete pages;
    return out;
  };
  view_->insertOsFiles(chapter);  // undriven, the file dialog cancels
  EXPECT_TRUE(urls().empty());
  // Set only now, so that the insert above met a dialog nobody answered. This one types the path
  // and confirms.
  tomelo::gui::SetDialogDriver([&](HWND dialog) {
    ::SetDlgItemText(dialog, 0x0480, file.c_str());
    ::SendMessage(dialog, WM_COMMAND, IDOK, 0);
  });
  view_->insertOsFiles(chapter);
  // The driver refers to locals of this test and the fixture's destructor does not clear it, so it
  // has to go here.
  tomelo::gui::SetDialogDriver(nullptr);
  const Lines after = urls();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_NE(after[0].find("notes.htm"), std::string::npos) << after[0];
}

TEST_F(ViewCommandsTest, ANewDocumentIsLinkedWhenItsFileWasMadeRefusedOnAProtectedBookAndReportedWhenMissing) {
  const std::string made = tomelo::test::makeTempDir("new") + "/Letter.doc";
  std::ofstream(made) << "letter";
  TBookModel* atlas = book("Atlas");
  TBookModel* locked = book("Locked");
  TModelPtr<TPropertyObjectModel> security;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_PROPERTY_OBJECT_MODEL_NAME, &security, true));
  security->putBool("ModifyProtected", true);
  locked->putProperty("Security Properties", security);
  // On the protected book the dialog is not even opened: sound 121 plays and nothing is reported.
  // The last case names a file that does not exist, so the confirmed dialog is followed by a
  // report and no link.
  struct Case {
    const char* name;
    TBookModel* current;
    INT_PTR answer;
    std::string path;
    Lines document;
    std::vector<int> sounds;
    size_t reports;
  } cases[] = {
      {"a protected book", locked, IDOK, made, {}, {121}, 0},
      {"cancelled", atlas, IDCANCEL, made, {}, {}, 0},
      // No program opens it on a run without a user: the page document reports that itself.
      {"made", atlas, IDOK, made, {"link " + made}, {}, 1},
      {"the file is missing", atlas, IDOK, made + ".gone", {}, {}, 1},
  };
  for (const Case& c : cases) {
    makeCurrent(c.current);
    int asked = 0;
    CDlgNewDocument::setAnswerer([&](CString& path, CString& title) {
      ++asked;
      // Path and title are filled in for the cancelled case too, so it is the answer and not an
      // empty path that keeps the file from being linked.
      path = c.path.c_str();
      title = "Letter";
      return c.answer;
    });
    clearRecords();
    COlePageDoc::Recorded().clear();
    // Emptied before each case, so the title found after a link was set by that link.
    frame_->document.SetTitle("");
    view_->OnNewDocument();
    EXPECT_EQ(asked, c.current == locked ? 0 : 1) << c.name;
    EXPECT_EQ(COlePageDoc::Recorded(), c.document) << c.name;
    EXPECT_EQ(sounds(), c.sounds) << c.name;
    EXPECT_EQ(shown().size(), c.reports) << c.name;
    if (!c.document.empty()) {
      EXPECT_STREQ(frame_->document.GetTitle(), "Tomelo") << c.name;
    }
  }
  // The answerer is static and refers to variables of the loop, so it must not outlive the test.
  CDlgNewDocument::setAnswerer(nullptr);
}

TEST_F(ViewCommandsTest, ClosingTheBookLeavesNoneCurrentAndTheTrashIsShownInTheCatalog) {
  TBookModel* atlas = book("Atlas");
  makeCurrent(atlas);
  view_->OnCloseBook();
  EXPECT_EQ(current(), nullptr);
  // Nothing was cleared since the set-up, so this is the full list: making Atlas current played no
  // sound and closing it played one.
  EXPECT_EQ(sounds(), (std::vector<int>{100}));
  makeCurrent(atlas);
  command(15863);
  // The same system book that catalog() returns.
  EXPECT_EQ(current(), GetSystemBook(1));
}

// A hosted pagelet with the annotation interfaces it was given, keeping the commands it receives.
class FakeAnnotatingPagelet : public IPageletHighlighter, public IPageletSticker {
 public:
  FakeAnnotatingPagelet(bool highlights, bool sticks) : highlights_(highlights), sticks_(sticks) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    // Both interfaces bring an IUnknown of their own, so one of them has to be picked, and the
    // same one each time.
    if (riid == IID_IUnknown) *ppv = static_cast<IPageletHighlighter*>(this);
    // A pagelet lacking an interface is played by refusing it here, although the class implements
    // both.
    if (riid == IID_IPageletHighlighter && highlights_) *ppv = static_cast<IPageletHighlighter*>(this);
    if (riid == IID_IPageletSticker && sticks_) *ppv = static_cast<IPageletSticker*>(this);
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  // Fixed numbers and no counting: the object lives on the test's stack and is not deleted through
  // its references.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Highlight(LONG command) override {
    calls.push_back("highlight " + std::to_string(command));
    return S_OK;
  }
  STDMETHODIMP HighlightDefault() override {
    calls.push_back("highlight default");
    return S_OK;
  }
  STDMETHODIMP Stick(LONG command) override {
    calls.push_back("stick " + std::to_string(command));
    return S_OK;
  }
  Lines calls;

 private:
  bool highlights_, sticks_;
};

TEST_F(ViewCommandsTest, AnnotationCommandsReachThePageletThatTakesThemWithTheirSound) {
  // The sticker flag picks the function under test, the other two which interfaces the pagelet
  // admits to. Command 0 becomes the call for the default highlighter. When the interface is
  // refused there is neither a call nor a sound, so the sound depends on a pagelet that takes the
  // command.
  struct Case {
    const char* name;
    bool highlights, sticks, sticker;
    WORD command;
    Lines calls;
    std::vector<int> sounds;
  } cases[] = {
      {"a highlighter command", true, true, false, 40038, {"highlight 40038"}, {108}},
      {"no command", true, false, false, 0, {"highlight default"}, {108}},
      {"a sticker command", true, true, true, 40039, {"stick 40039"}, {107}},
      {"a pagelet without highlighter", false, true, false, 40038, {}, {}},
      {"a pagelet without sticker", true, false, true, 40039, {}, {}},
  };
  for (const Case& c : cases) {
    FakeAnnotatingPagelet pagelet(c.highlights, c.sticks);
    clearRecords();
    if (c.sticker)
      TTavuView::forwardStickerToPagelet(static_cast<IPageletHighlighter*>(&pagelet), c.command);
    else
      TTavuView::forwardHighlighterToPagelet(static_cast<IPageletHighlighter*>(&pagelet), c.command);
    EXPECT_EQ(pagelet.calls, c.calls) << c.name;
    EXPECT_EQ(sounds(), c.sounds) << c.name;
  }
  // A null pagelet is accepted and ignored. The last case above expected no sound, so the empty
  // list speaks for this call.
  TTavuView::forwardHighlighterToPagelet(nullptr, 40038);
  EXPECT_TRUE(sounds().empty());
}

TEST_F(ViewCommandsTest, RemoveInsertFilesAndTypedAddressesAskTheirDialogs) {
  TBookModel* atlas = book("Atlas");
  makeCurrent(atlas);
  // Three entries send a menu or key command and one calls the view directly, since it needs a
  // chapter argument, here null. "remove" and "remove key" must end in the same dialog.
  struct Case {
    const char* name;
    std::function<void()> run;
    const char* caption;  // of the dialog answered without a user
  } cases[] = {
      {"remove", [&] { command(15807); }, "Move to the trash"},
      {"remove key", [&] { command(40012); }, "Move to the trash"},
      {"insert files", [&] { command(15860); }, "Open"},
      {"typed address", [&] { view_->insertUrlPage(nullptr); }, "Add a page"},
  };
  for (const Case& c : cases) {
    clearRecords();
    c.run();
    const auto records = tomelo::headless::Recorded();
    // Exactly one dialog: without a user it is answered once, and the command must neither ask
    // again nor go on to a wizard.
    ASSERT_EQ(records.size(), 1u) << c.name;
    EXPECT_NE(records[0].caption.find(c.caption), std::string::npos) << c.name << ": " << records[0].caption;
    EXPECT_TRUE(wizardCalls().empty()) << c.name;
  }
}

}  // namespace
