// Print jobs of the printing engine with the test pagelet: contents pages, pages loaded and printed in print containers, skips, failures, cancels, quits and time-outs.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Data/Models/TContentModel.h"
#include "Interface/Main/TPageletContainerPrint.h"
#include "Interface/Utils/CPrintingEngine.h"
#include "Interface/Utils/TChapterModelToHtmlTocExporter.h"
#include "Os/UserInterface/CProgressPane.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Gui/Clock.h"
#include "Platform/Gui/Dialog.h"
#include "Platform/Gui/PrintDialog.h"
#include "Platform/Html/WebBrowser.h"
#include "Platform/Net/Protocol.h"
#include "Platform/Com/AtlCom.h"
#include "Platform/Com/ClassFactory.h"
#include "Platform/Win32/Registry.h"
#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Win32/ShellFolders.h"
#include "tests/Interface/Main/Hosting/HostingSession.h"
#include "tests/Os/UserInterface/FakeProgressControl.h"
#include "tests/support/PrintServer.h"
#include "tests/support/TestHome.h"

namespace tomelo::test::hosting {
namespace {

// Gives bare names, not paths, in the order readdir finds them, which is not sorted. A folder that
// cannot be opened gives an empty list, just like one without PDFs.
std::vector<std::string> pdfsIn(const std::string& folder) {
  std::vector<std::string> found;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() > 4 && name.substr(name.size() - 4) == ".pdf") found.push_back(name);
    }
    ::closedir(dir);
  }
  return found;
}

// True for a folder as well as for a file, which lets the tests ask about the exporters' folders.
bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Puts the window layer on a manual clock and advances it from inside a wait: all but the last millisecond
// of `wait`, then that one.
class ClockWindow : public CWnd {
  DECLARE_MESSAGE_MAP()
 public:
  // The two messages stay queued until a wait pumps them, so the window must be made just before
  // the job under test. A wait of 30000 gives steps of 29999 and 1: a wait that ended too soon
  // would leave the last one in the queue.
  explicit ClockWindow(DWORD wait) {
    tomelo::gui::useManualClock(1000);
    EXPECT_TRUE(CreateEx(0, AfxRegisterWndClass(0), "clock", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr));
    PostMessage(WM_APP, wait - 1, 0);
    PostMessage(WM_APP, 1, 0);
  }
  // Destroying the window also drops any step still queued for it. The clock stays manual until
  // the fixture's destructor puts the real one back.
  ~ClockWindow() override {
    if (m_hWnd) DestroyWindow();
  }
  // Both steps were taken: the wait lasted all of its time.
  bool allTaken() {
    // Only looks, without removing, and only at this window's WM_APP messages. One still there
    // means that the wait returned before the full time had passed.
    MSG left;
    return !::PeekMessage(&left, m_hWnd, WM_APP, WM_APP, PM_NOREMOVE);
  }
  LRESULT OnAdvance(WPARAM step, LPARAM) {
    tomelo::gui::advanceClock(DWORD(step));
    return 0;
  }
};
BEGIN_MESSAGE_MAP(ClockWindow, CWnd)
  ON_MESSAGE(WM_APP, OnAdvance)
END_MESSAGE_MAP()

// The pane's control, which can answer that the user cancelled as soon as a page's pagelet has started loading.
struct ProgressControl : FakeProgressControl {
  // The base class answers first and its result is then overruled, because the other way round it
  // could write over the cancel. Member 8 keeps the base's answer until the last pagelet has
  // counted a load, so the cancel cannot come before the page has started.
  HRESULT InvokeDispatch(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* info,
                         UINT* error) override {
    const HRESULT hr = FakeProgressControl::InvokeDispatch(id, flags, params, result, info, error);
    if (id == 8 && cancelWhileLoading && TestPagelet::last() && TestPagelet::last()->loads > 0)
      result->boolVal = VARIANT_TRUE;
    return hr;
  }
  bool cancelWhileLoading = false;
};

// Tests start a job with print() and then look at what it left behind: the PDFs in the documents
// folder, the calls the live pagelets recorded and the values put to the progress control. A
// second argument of 1 prints without asking, while 2 and 0 bring up the print dialog.
class PrintingEngine : public PageletHosting {
 protected:
  // The engine needs a parent window and pages that can be read offline, so both are set up before
  // any test body runs. The pagelets are told to report their load; without that a job would sit
  // in its wait until the time-out.
  PrintingEngine() : progressFactory_(&progress_) {
    std::string folder;
    tomelo::win32::SpecialFolderPath(CSIDL_PERSONAL, &folder);
    documents_ = folder;
    app_->m_pMainWnd = &parent_;
    engine_ = new CPrintingEngine;
    EXPECT_TRUE(engine_->Create(&parent_, 1));
    for (TPageModel* page : {static_cast<TPageModel*>(p1_), static_cast<TPageModel*>(p2_), static_cast<TPageModel*>(p3_)})
      giveFile(page);
    TestPagelet::nextParts().reportsLoad = true;
  }
  // The pagelet settings, the clock and the printed files outlive a test, so they are put back
  // here. A PDF left in the documents folder would be counted by the next test.
  ~PrintingEngine() override {
    if (::IsWindow(engine_hwnd())) engine_->DestroyWindow();
    app_->m_pMainWnd = nullptr;
    TestPagelet::nextParts() = TestPageletParts{};
    tomelo::gui::useRealClock();
    for (const std::string& name : pdfsIn(documents_)) std::remove((documents_ + "/" + name).c_str());
  }
  // Null once a test has destroyed the engine itself and cleared engine_. IsWindow answers false
  // for it, so the destructor does not destroy the window twice.
  HWND engine_hwnd() { return engine_ ? engine_->m_hWnd : nullptr; }

  // A page whose content is a local file: readable without the network.
  void giveFile(TPageModel* page) {
    // Each page gets a folder of its own and a file named after its title, and the title is also
    // the text of its body, which the tests on PDFs look for.
    const std::string file = tomelo::test::makeTempDir("page") + "/" + std::string(page->getTitle()) + ".htm";
    std::ofstream(file) << "<html><head><title>" << page->getTitle() << "</title></head><body><p>"
                        << page->getTitle() << "</p></body></html>";
    TModelPtr<TContentsBagModel> bag;
    ASSERT_TRUE(TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, &bag, false));
    TModelPtr<TContentModel> content;
    content.Attach(bag->getContentForUrl(("file://" + file).c_str()));
    page->setContent(content, false);
  }

  // What the pagelets of the job were asked, page by page ("p1: put_Mode 24 Load PrintPage 1").
  std::vector<std::string> asked() {
    std::vector<std::string> out;
    // Goes by the pagelets still alive, so a test has to ask before their containers are
    // destroyed, and a case in a loop must clear them away before the next one.
    for (TestPagelet* pagelet : TestPagelet::live()) {
      auto* page = reinterpret_cast<TPageModel*>(pagelet->page);
      std::string line = page ? std::string(page->getTitle()) + ":" : "?:";
      // "Load" has to match as a whole, while the other two match by their beginning because an
      // argument follows, as in "put_Mode 24". Other recorded calls are left out.
      for (const std::string& call : pagelet->calls)
        if (call.rfind("put_Mode", 0) == 0 || call == "Load" || call.rfind("PrintPage", 0) == 0) line += " " + call;
      out.push_back(line);
    }
    return out;
  }

  // Declared before the factory that is given its address, so it is constructed first and
  // destroyed after it.
  ProgressControl progress_;
  FakeProgressFactory progressFactory_;
  std::string documents_;
  CPrintingEngine* engine_ = nullptr;
};

TEST_F(PrintingEngine, AChapterPrintsItsContentsPageThenEachPageInItsContainer) {
  // The 1 stands for the chapter itself. Its pages p1 and p2 bring it to 1 + 2 = 3, and the empty
  // chapter printed later adds 0.
  engine_->setUpper(1);
  EXPECT_TRUE(engine_->print(c1_, 1));
  EXPECT_EQ(pdfsIn(documents_).size(), 1u) << "the contents page";
  // The pagelets can still be asked after the job: a container given back is no longer in use, but
  // its pagelet is not destroyed at once.
  EXPECT_EQ(asked(), (std::vector<std::string>{"p1: put_Mode 24 Load PrintPage 1", "p2: put_Mode 24 Load PrintPage 1"}));
  EXPECT_EQ(engine_->getUpper(), 3) << "the chapter's two pages added";
  EXPECT_EQ(engine_->getExporterCount(), 1);
  EXPECT_EQ(engine_->getContainerManager()->inUseCount(), 0) << "every container given back";

  TModelPtr<TChapterModel> empty = newChapter("empty");
  summary_->addPage(empty, true);
  EXPECT_TRUE(engine_->print(empty, 1));
  EXPECT_EQ(engine_->getUpper(), 3) << "a chapter without pages adds nothing";
  EXPECT_EQ(pdfsIn(documents_).size(), 2u);
  ASSERT_EQ(engine_->getExporterCount(), 2);
  // The paths are copied into strings while the exporters exist, because they are needed after the
  // engine's window is gone.
  const std::string first = std::string(engine_->getExporter(0)->getFolder()),
                    second = std::string(engine_->getExporter(1)->getFolder());
  EXPECT_NE(first, second);
  EXPECT_TRUE(exists(first) && exists(second));
  engine_->DestroyWindow();
  // Tells the fixture's destructor that there is no engine left to destroy.
  engine_ = nullptr;
  EXPECT_FALSE(exists(first) || exists(second)) << "the folders go with the engine";
}

TEST_F(PrintingEngine, NestedChaptersPrintTheirContentsBeforeTheirPages) {
  TModelPtr<TChapterModel> top = newChapter("top"), inner = newChapter("inner");
  summary_->addPage(top, true);
  top->addPage(inner, true);
  inner->addPage(p3_, true);
  EXPECT_TRUE(engine_->print(top, 1));
  // One PDF for each of the two contents pages. Without the browser part the test pagelet only
  // records PrintPage, so p3 adds no file.
  EXPECT_EQ(pdfsIn(documents_).size(), 2u);
  EXPECT_EQ(asked(), (std::vector<std::string>{"p3: put_Mode 24 Load PrintPage 1"}));
  EXPECT_EQ(engine_->getExporterCount(), 2);
}

TEST_F(PrintingEngine, PagesThatCannotBeReadOfflineAreSkippedUnlessTheirPageletIsLoaded) {
  struct Case {
    const char* name;
    bool content;
    bool loadInterface;
    HRESULT loadResult;
    bool result;
    std::vector<std::string> asked;
  };
  // Without content the pagelet is made but asked nothing, and the job still succeeds. Without the
  // load part it counts as loaded and is printed as it is. E_FAIL makes the job fail, while
  // S_FALSE only leaves the page unprinted.
  const Case cases[] = {
      {"offline", true, true, S_OK, true, {"p4: put_Mode 24 Load PrintPage 1"}},
      {"no content", false, true, S_OK, true, {"p4:"}},
      {"no content, counts as loaded", false, false, S_OK, true, {"p4: PrintPage 1"}},
      {"failed load", true, true, E_FAIL, false, {"p4: put_Mode 24 Load"}},
      {"refused load", true, true, S_FALSE, true, {"p4: put_Mode 24 Load"}},
  };
  for (const Case& c : cases) {
    TModelPtr<TPageModel> page = newPage("p4");
    c2_->addPage(page, true);
    if (c.content) giveFile(page);
    // Has to be set before print(), which creates the pagelet that takes these parts.
    TestPagelet::nextParts().load = c.loadInterface;
    TestPagelet::nextParts().loadResult = c.loadResult;
    EXPECT_EQ(engine_->print(page, 1), c.result) << c.name;
    EXPECT_EQ(asked(), c.asked) << c.name;
    // Clears away this case's pagelet, or asked() would list it again beside the next one. The
    // pump lets messages still queued from the teardown run before the next job.
    engine_->getContainerManager()->destroyAllContainers();
    engine_->getContainerManager()->purgeIdleContainers();
    pumpMessages();
    engine_->hideProgress();  // clears the cancel a failure left
  }
}

TEST_F(PrintingEngine, TheProgressPaneShowsTheTitleCancelStepAndTheItemPrinted) {
  engine_->setUpper(2);
  engine_->showProgress();
  ASSERT_NE(engine_->getProgressPane(), nullptr);
  EXPECT_TRUE(engine_->print(p1_, 1));
  // The expected texts are loaded by their resource numbers, with the arguments filled in, so the
  // test does not depend on their wording.
  CString title, cancel, step, comment;
  title.LoadString(579);
  cancel.LoadString(65);
  comment.FormatMessage(581, static_cast<LPCSTR>(CString("p1")));
  step.FormatMessage(572, 2, 2);
  // The keys are the control's property numbers: 5 holds the title, 7 the cancel text, 4 the
  // comment on the item and 6 the step.
  EXPECT_EQ(progress_.values[5], std::string(title));
  EXPECT_EQ(progress_.values[7], std::string(cancel));
  EXPECT_EQ(progress_.values[4], std::string(comment));
  EXPECT_EQ(progress_.values[6], std::string(step));
  EXPECT_EQ(progress_.values[3], "2");
}

// The first page of a job loads under the pane with comment 299; the pane goes before the print dialog and
// comes back after a print the user confirmed.
TEST_F(PrintingEngine, APageAskedWithTheDialogLoadsUnderThePaneAndHidesItToPrint) {
  CString loading;
  loading.LoadString(299);
  engine_->setUpper(1);
  EXPECT_TRUE(engine_->print(p1_, 2));
  EXPECT_EQ(asked(), (std::vector<std::string>{"p1: put_Mode 24 Load PrintPage 2"}));
  // Searches the whole history of calls, because it is enough that the comment was shown at some
  // moment of the job.
  const auto shown = std::find(progress_.calls.begin(), progress_.calls.end(), "put 4 " + std::string(loading));
  EXPECT_NE(shown, progress_.calls.end()) << "the loading comment";
  EXPECT_NE(engine_->getProgressPane(), nullptr) << "shown again after the confirmed print";
  EXPECT_EQ(engine_->getContainerManager()->inUseCount(), 0) << "given back";
}

TEST_F(PrintingEngine, ACancelWhileAPageLoadsLetsItFinishAndStopsBeforeTheNextItem) {
  engine_->setUpper(1);
  engine_->showProgress();
  progress_.cancelWhileLoading = true;
  EXPECT_FALSE(engine_->print(c1_, 1));
  // The cancel is answered only once p1 has started loading. That page still goes through to
  // PrintPage, and p2 does not even get a pagelet.
  EXPECT_EQ(asked(), (std::vector<std::string>{"p1: put_Mode 24 Load PrintPage 1"}));
}

TEST_F(PrintingEngine, APrintDialogCancelledAtTheContentsPageStopsTheJob) {
  // The driver answers the dialog in the user's place. It is set for the whole process, so it is
  // taken away again right after the job.
  tomelo::gui::SetDialogDriver([](HWND dialog) { ::SendMessage(dialog, WM_COMMAND, IDCANCEL, 0); });
  EXPECT_FALSE(engine_->print(c1_, 2));
  tomelo::gui::SetDialogDriver(nullptr);
  EXPECT_EQ(asked(), std::vector<std::string>{}) << "none of the chapter's pages";
  EXPECT_TRUE(pdfsIn(documents_).empty());
}

TEST_F(PrintingEngine, AQuitDuringAWaitIsPostedAgainAndCancelsTheJob) {
  // Without a report the engine has to wait for the page, and the quit already in the queue
  // reaches it inside that wait.
  TestPagelet::nextParts().reportsLoad = false;
  ::PostQuitMessage(3);
  EXPECT_FALSE(engine_->print(p1_, 1));
  EXPECT_EQ(asked(), (std::vector<std::string>{"p1: put_Mode 24 Load"}));
  MSG msg;
  // Checks that the exit code 3 survived being posted again. PM_REMOVE also takes the quit off the
  // queue, where it would otherwise end a later message loop.
  ASSERT_TRUE(::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, WPARAM(3));
}

TEST_F(PrintingEngine, AContainerThatNeverReportsIsGivenUpAfterAMinuteAndTheJobGoesOn) {
  TestPagelet::nextParts().reportsLoad = false;
  // Made before print(), so that both steps are already queued when the engine starts to wait.
  ClockWindow clock(CPrintingEngine::kContainerWait);
  // A time-out is not a failure: print() still returns true, although the page was loaded and not
  // printed.
  EXPECT_TRUE(engine_->print(p1_, 1));
  EXPECT_TRUE(clock.allTaken()) << "the wait lasted the minute";
  EXPECT_EQ(asked(), (std::vector<std::string>{"p1: put_Mode 24 Load"}));
  EXPECT_EQ(engine_->getContainerManager()->inUseCount(), 0) << "given back";
}

// What the browser's print would put at the top of its sheets now.
std::string browserHeader() {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, tomelo::html::kPageSetupKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<none>";
  char value[1024] = "";
  // One byte less than the buffer, which starts out all zero: the text stays terminated even if
  // the stored value has no terminator.
  DWORD size = sizeof value - 1, type = 0;
  const bool read = RegQueryValueEx(key, "header", nullptr, &type, reinterpret_cast<LPBYTE>(value), &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return read ? std::string(value) : "<none>";
}
// Filled by the print watcher in the middle of a print and emptied before each report, so a header
// from an earlier case cannot pass for this one's.
std::string gHeaderWhilePrinting;

// A print container's report: S_OK sends it 1382, which prints the page inside the program's page setup and
// gives the container back (timer 5); any other result gives it back and posts it 1380. Done every time.
TEST_F(PrintingEngine, APrintContainersReportPrintsOrGivesUpAndAlwaysEndsTheWait) {
  using tomelo::test::Expect;
  struct Case {
    const char* name;
    bool armed;
    HRESULT result;
    std::vector<Expect> messages;
    bool printed, failed;
    int inUse;
  };
  // Only E_FAIL sets the failure flag; S_FALSE gives the container back quietly. If the container
  // is not armed, the report does no more than end the wait: nothing is posted, no failure is
  // noted and the container stays in use.
  const Case cases[] = {
      {"loaded", true, S_OK, {{"container", WM_PAGELET_PRINT_LOADED}}, true, false, 0},
      {"declined", true, S_FALSE, {{"container", WM_PAGELET_PURGE_IDLE}}, false, false, 0},
      {"failed", true, E_FAIL, {{"container", WM_PAGELET_PURGE_IDLE}}, false, true, 0},
      {"not armed", false, E_FAIL, {}, false, false, 1},
  };
  TestPagelet::setPrintWatcher([] { gHeaderWhilePrinting = browserHeader(); });
  log_.only({WM_PAGELET_PRINT_LOADED, WM_PAGELET_PURGE_IDLE});
  TPageletContainerManager* manager = engine_->getContainerManager();
  for (const Case& c : cases) {
    auto* container = dynamic_cast<TPageletContainerPrint*>(manager->getContainer(p1_));
    ASSERT_TRUE(container) << c.name;
    ASSERT_TRUE(container->Create(nullptr, "Page Container", WS_CHILD, CRect(0, 0, 10, 10), engine_, 0));
    bool done = false, failed = false;
    EXPECT_EQ(container->loadAndPrint(&done, &failed, engine_, 1), S_OK) << c.name;
    // Set after loadAndPrint, so that the case's own value is the one the report meets.
    container->setArmed(c.armed);
    log_.watch(container->m_hWnd, "container");
    // Drops what was logged up to here, so that only messages caused by the report are compared.
    log_.clear();
    gHeaderWhilePrinting.clear();
    const std::string before = browserHeader();
    container->OnReportResult(c.result);
    // Lets the posted message and the timer that gives the container back run before the results
    // are checked.
    pumpMessages();
    EXPECT_TRUE(done) << c.name;
    EXPECT_EQ(failed, c.failed) << c.name;
    EXPECT_TRUE(log_.matches(c.messages)) << c.name;
    // The calls belong to the pagelet made last, which is this case's own because the containers
    // of the case before were destroyed.
    const std::vector<std::string>& calls = TestPagelet::last()->calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "PrintPage 1"), c.printed ? 1 : 0) << c.name;
    if (c.printed) {
      EXPECT_NE(gHeaderWhilePrinting, before) << "printed with the program's header";
      EXPECT_EQ(browserHeader(), before) << "the browser's own back after";
    }
    EXPECT_EQ(manager->inUseCount(), c.inUse) << c.name;
    // Also takes away the container that the unarmed case leaves in use.
    manager->destroyAllContainers();
    manager->purgeIdleContainers();
    pumpMessages();
  }
  TestPagelet::setPrintWatcher(nullptr);
}

// A handler of file addresses that finds nothing: no page of the local disk ever completes.
class NoFiles : public CComObjectRoot, public IInternetProtocol {
 public:
  BEGIN_COM_MAP(NoFiles)
    COM_INTERFACE_ENTRY(IInternetProtocol)
    COM_INTERFACE_ENTRY(IInternetProtocolRoot)
  END_COM_MAP()
  static HRESULT make(REFIID riid, void** ppv) {
    auto* handler = new CComObjectNoLock<NoFiles>;  // the tests are no server: nothing to lock
    // The object starts with a count of 0. This reference keeps it alive through QueryInterface;
    // the Release then leaves the caller's reference as the only one, or deletes the object if the
    // interface was refused.
    handler->AddRef();
    const HRESULT hr = handler->QueryInterface(riid, ppv);
    handler->Release();
    return hr;
  }
  STDMETHODIMP Start(LPCWSTR, IInternetProtocolSink*, IInternetBindInfo*, DWORD, HANDLE_PTR) override {
    // The load already fails here, so the remaining methods only have to exist.
    return INET_E_RESOURCE_NOT_FOUND;
  }
  STDMETHODIMP Continue(PROTOCOLDATA*) override { return S_OK; }
  STDMETHODIMP Abort(HRESULT, DWORD) override { return S_OK; }
  STDMETHODIMP Terminate(DWORD) override { return S_OK; }
  STDMETHODIMP Suspend() override { return E_NOTIMPL; }
  STDMETHODIMP Resume() override { return E_NOTIMPL; }
  // Zero bytes with S_FALSE is how a stream reports its end.
  STDMETHODIMP Read(void*, ULONG, ULONG* read) override { return *read = 0, S_FALSE; }
  STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP LockRequest(DWORD) override { return S_OK; }
  STDMETHODIMP UnlockRequest() override { return S_OK; }
};

TEST_F(PrintingEngine, AContentsPageThatNeverCompletesStopsTheJobAfterThirtySeconds) {
  // Static, so that the factory lives at least as long as its registration with the session.
  static tomelo::com::BuiltinClassFactory noFiles(&NoFiles::make);
  CComPtr<IInternetSession> session;
  ASSERT_EQ(CoInternetGetSession(0, &session, 0), S_OK);
  // From here on the handler answers for file addresses in the whole process, and so for the
  // contents page the engine is about to load.
  ASSERT_EQ(session->RegisterNameSpace(&noFiles, CLSID_NULL, u"file", 0, nullptr, 0), S_OK);
  ClockWindow clock(CPrintingEngine::kContentsWait);
  EXPECT_FALSE(engine_->print(c1_, 1));
  // Nothing but the clock window moves the time, so both steps gone means the engine waited its
  // full time before giving up.
  EXPECT_TRUE(clock.allTaken()) << "the wait lasted the 30 s";
  EXPECT_EQ(asked(), std::vector<std::string>{}) << "the job stopped before the chapter's pages";
  EXPECT_TRUE(pdfsIn(documents_).empty());
  // Later tests read their pages from files again, so the handler must not stay registered.
  session->UnregisterNameSpace(&noFiles, u"file");
}

// The text of a PDF as pdftotext lays it out.
std::string pdfText(const std::string& file) {
  std::string text;
  // The quotes keep a name with spaces or brackets, such as "p1 (2).pdf", in one piece for the
  // shell. If the tool cannot be started the text is empty, and the caller's checks then fail.
  if (FILE* out = ::popen(("pdftotext -layout '" + file + "' -").c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
    ::pclose(out);
  }
  return text;
}

// The rows of the first sheet at 36 dots to the inch that hold ink left of column `limit` and anywhere.
struct Ink {
  int width = 0, height = 0;
  std::vector<int> rows;        // rows with any ink
  bool leftOf(int limit) const { return leftInk <= limit && leftInk >= 0; }
  int leftInk = -1;             // the leftmost inked column
};
Ink inkOf(const std::string& file) {
  Ink ink;
  const std::string pgm = file + ".pgm";
  // -singlefile leaves the page number out of the output name, so the picture lands exactly at
  // `pgm`. If the tool fails, the result has no rows, which the caller asserts against.
  if (std::system(("pdftoppm -gray -r 36 -f 1 -l 1 -singlefile '" + file + "' '" + file + "'").c_str()) != 0) return ink;
  std::ifstream in(pgm, std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> ink.width >> ink.height >> max;
  // Skips the single whitespace byte between the header and the pixels. Formatted input would go
  // on skipping and could swallow pixels whose value happens to be a whitespace character.
  in.get();
  std::vector<unsigned char> pixels(size_t(ink.width) * size_t(ink.height));
  in.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size()));
  for (int y = 0; y < ink.height; ++y) {
    bool any = false;
    // The pixels are one byte each, row after row, with 0 for black. Only values below 128 count
    // as ink, so faint edges of smoothed letters are ignored.
    for (int x = 0; x < ink.width; ++x)
      if (pixels[size_t(y) * size_t(ink.width) + size_t(x)] < 128) {
        any = true;
        if (ink.leftInk < 0 || x < ink.leftInk) ink.leftInk = x;
      }
    if (any) ink.rows.push_back(y);
  }
  std::remove(pgm.c_str());
  return ink;
}

// Takes the page as an integer because the pagelet's address hook hands it over in that form. A
// page without content gives an empty address.
std::string contentUrl(LONG_PTR page) {
  TModelPtr<TContentModel> content;
  content.Attach(reinterpret_cast<TPageModel*>(page)->getContent());
  return content ? std::string(TUrl(content->getUrl()).simpleUrlString(true)) : std::string();
}

// A book whose logo is a picture file.
struct FileLogo final : TTocBranding {
  // Static because the factory makes the object without arguments; the test sets the path before
  // the job starts.
  static inline std::string file;
  // Only slot 1 has a logo. The answers below deny a picture from resources, which leaves the file
  // path as the source.
  bool IsExportingLogo(int slot) override { return slot == 1; }
  bool IsResImageSource(int) override { return false; }
  bool GetResImageSourceSpecs(int, CString&, CString&, long&, CString&) override { return false; }
  bool GetFileImageSourceSpecs(int, CString& path) override {
    path = file.c_str();
    return true;
  }
};

// The sizes ("37x23") of the pictures of a PDF, as pdfimages lists them.
std::vector<std::string> pdfPictures(const std::string& file) {
  std::vector<std::string> sizes;
  if (FILE* out = ::popen(("pdfimages -list '" + file + "'").c_str(), "r")) {
    char line[512];
    // The first two lines of the listing are the column names and a rule, so pictures start at row
    // 2. A row that does not yield all five fields is passed over.
    for (int row = 0; std::fgets(line, sizeof line, out); ++row) {
      std::istringstream fields(line);
      std::string pageNumber, number, type, width, height;
      if (row >= 2 && fields >> pageNumber >> number >> type >> width >> height) sizes.push_back(width + "x" + height);
    }
    ::pclose(out);
  }
  return sizes;
}

// The head of the contents page shows the book's logo page in an inline frame: the printed page shows it too.
TEST_F(PrintingEngine, TheContentsPdfShowsTheBooksLogoInItsFrame) {
  FileLogo::file = tomelo::test::makeTempDir("logo") + "/logo.png";
  // An unusual size, so that finding "37x23" in the PDF points to this picture and no other.
  cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 37, 23);
  ASSERT_EQ(cairo_surface_write_to_png(picture, FileLogo::file.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(picture);
  TTocBranding::setFactory([](TBookModel*) -> TTocBranding* { return new FileLogo; });
  TModelPtr<TChapterModel> empty = newChapter("branded");
  summary_->addPage(empty, true);
  EXPECT_TRUE(engine_->print(empty, 1));
  TTocBranding::setFactory(nullptr);
  const std::vector<std::string> pictures = pdfPictures(documents_ + "/branded.pdf");
  EXPECT_NE(std::find(pictures.begin(), pictures.end(), "37x23"), pictures.end()) << pictures.size() << " pictures";
}

TEST_F(PrintingEngine, AChapterOfTwoPagesGivesItsContentsAndAPdfPerPageWithItsHeaderAndFooter) {
  // With the browser part, each page prints to a PDF of its own, and the job moves on without the
  // pagelet's own report.
  TestPagelet::nextParts().browser = true;
  TestPagelet::nextParts().reportsLoad = false;
  TestPagelet::setUrlOfPage(&contentUrl);
  EXPECT_TRUE(engine_->print(c1_, 1));
  TestPagelet::setUrlOfPage(nullptr);
  std::vector<std::string> pdfs = pdfsIn(documents_);
  // The folder is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(pdfs.begin(), pdfs.end());
  ASSERT_EQ(pdfs, (std::vector<std::string>{"c1.pdf", "p1.pdf", "p2.pdf"}));
  const std::string contents = pdfText(documents_ + "/c1.pdf");
  EXPECT_NE(contents.find("p1"), std::string::npos) << contents;
  EXPECT_NE(contents.find("p2"), std::string::npos) << contents;

  const std::string page = pdfText(documents_ + "/p2.pdf");
  std::vector<std::string> lines;
  std::istringstream split(page);
  // Drops blank lines and those with only a form feed, which pdftotext puts at the end of a page.
  // What is left starts with the header and ends with the footer.
  for (std::string line; std::getline(split, line);)
    if (line.find_first_not_of(" \f") != std::string::npos) lines.push_back(line);
  ASSERT_GE(lines.size(), 3u) << page;
  // pdftotext closes up the spaces around the slash.
  const std::string position = std::to_string(book_->getPagePosition(p2_)) + "/" + std::to_string(book_->getPageCount());
  // Equal positions mean that the title is the first text on its line. A missing title fails too:
  // find() then gives npos, while a kept line always has some other character.
  EXPECT_EQ(lines.front().find("p2"), lines.front().find_first_not_of(' ')) << "the title top left: " << lines.front();
  EXPECT_NE(lines.front().find(position), std::string::npos) << page;
  EXPECT_GT(lines.front().find(position), lines.front().find("p2")) << "its position right";
  const std::string address = contentUrl(LONG_PTR(static_cast<TPageModel*>(p2_)));
  EXPECT_EQ(lines.back().find("file://"), lines.back().find_first_not_of(' ')) << lines.back();
  EXPECT_NE(lines.back().find(address.substr(7, 20)), std::string::npos) << lines.back();
  EXPECT_TRUE(std::regex_search(lines.back(), std::regex("[0-9]+/[0-9]+/[0-9]+ - 1 / 1$")))
      << "the date, the sheet and the count: " << lines.back();
}

TEST_F(PrintingEngine, ATopMarginOfTwoInchesMovesTheBodyDownAndTheHeaderStaysInItsBand) {
  TestPagelet::nextParts().browser = true;
  TestPagelet::nextParts().reportsLoad = false;
  TestPagelet::setUrlOfPage(&contentUrl);
  EXPECT_TRUE(engine_->print(p1_, 1));
  // The first print used the usual margins. The preference is changed only for the second and
  // removed right after it, so other tests do not print with it.
  TPreferences("Interface\\PageSetup").SetString("margin_top", "2.0000");
  TPreferences::Purge();
  EXPECT_TRUE(engine_->print(p1_, 1));
  TPreferences("Interface\\PageSetup").Remove("margin_top");
  TPreferences::Purge();
  TestPagelet::setUrlOfPage(nullptr);
  // Both prints carry the title p1; the second finds that name taken and becomes "p1 (2).pdf".
  const Ink usual = inkOf(documents_ + "/p1.pdf"), low = inkOf(documents_ + "/p1 (2).pdf");
  ASSERT_FALSE(usual.rows.empty());
  ASSERT_FALSE(low.rows.empty());
  // At 36 dots to the inch: the header sits inside the top margin, the body starts below it.
  auto firstBelow = [](const Ink& ink, int row) {
    for (int y : ink.rows)
      if (y >= row) return y;
    return -1;
  };
  // At 36 rows to the inch, 0.75 inches are 27 rows and 2 inches are 72. The body should therefore
  // move by 72 - 27 = 45 rows, with 2 allowed for rounding.
  EXPECT_LT(usual.rows.front(), 27) << "header ink in the 0.75-inch band";
  EXPECT_LT(low.rows.front(), 72) << "header ink in the 2-inch band";
  EXPECT_GE(firstBelow(usual, 27), 27);
  EXPECT_GE(firstBelow(low, 72), 72);
  EXPECT_NEAR(firstBelow(low, 72) - firstBelow(usual, 27), 45, 2) << "the body 1.25 inches lower";
  EXPECT_GE(low.leftInk, 27 - 2) << "no ink left of the text column";
}

// Only the first item of a job asks where to print.
TEST_F(PrintingEngine, AJobShowsOneDialog) {
  TestPagelet::nextParts().browser = true;
  TestPagelet::nextParts().reportsLoad = false;
  TestPagelet::setUrlOfPage(&contentUrl);
  auto dialogs = [] {
    int n = 0;
    // Counts dialogs by their caption, each match adding 1, so other recorded windows do not
    // matter.
    for (const tomelo::headless::ModalRecord& r : tomelo::headless::Recorded()) n += r.caption == "Print";
    return n;
  };
  engine_->setUpper(1);
  EXPECT_TRUE(engine_->print(c1_, 2));
  EXPECT_EQ(dialogs(), 1) << "the contents page asked, its pages did not";
  // One file for the contents page and one each for p1 and p2: the answer given in the single
  // dialog holds for the whole job.
  EXPECT_EQ(pdfsIn(documents_).size(), 3u);
  TestPagelet::setUrlOfPage(nullptr);
}

// The first chapter's browser goes by a posted message, which may arrive while the next chapter's prints.
TEST_F(PrintingEngine, AKeptEngineAsksAgainForItsNextJob) {
  TestPagelet::nextParts().browser = true;
  TestPagelet::nextParts().reportsLoad = false;
  TestPagelet::setUrlOfPage(&contentUrl);
  TModelPtr<TChapterModel> empty = newChapter("empty");
  summary_->addPage(empty, true);
  EXPECT_TRUE(engine_->print(c1_, 2));
  EXPECT_TRUE(engine_->print(empty, 2));
  EXPECT_TRUE(engine_->print(empty, 0)) << "a mode of 0 asks too";
  TestPagelet::setUrlOfPage(nullptr);
  // c1 gives three files, its contents page, p1 and p2. The empty chapter gives one for each of
  // its two jobs, the second under a name of its own: 3 + 2 = 5.
  EXPECT_EQ(pdfsIn(documents_).size(), 5u);
}

TEST_F(PrintingEngine, AChosenPrinterGetsEveryDocumentAsAJobOfItsOwn) {
  PrivatePrintServer server;
  if (!server.start()) {
    // A machine without the print server skips the test. Where it is installed, a failed start
    // counts as an error.
    if (access("/usr/sbin/cupsd", X_OK) != 0) GTEST_SKIP() << server.error();
    FAIL() << server.error();
  }
  ASSERT_TRUE(server.addQueue("office"));
  EXPECT_EQ(tomelo::gui::ListPrinters(), std::vector<std::string>{"office"});
  // Picks the second entry of the list, as its indexes start at 0, and confirms. The jobs that
  // reach the queue show that this entry is the printer.
  tomelo::gui::SetDialogDriver([](HWND dialog) {
    ::SendDlgItemMessage(dialog, 1120, LB_SETCURSEL, 1, 0);
    ::SendMessage(dialog, WM_COMMAND, IDOK, 0);
  });
  TestPagelet::nextParts().browser = true;
  TestPagelet::nextParts().reportsLoad = false;
  TestPagelet::setUrlOfPage(&contentUrl);
  EXPECT_TRUE(engine_->print(p1_, 2));
  // Printed without a dialog, so it can only reach the queue if the choice made for p1 was kept.
  EXPECT_TRUE(engine_->print(p2_, 1));
  TestPagelet::setUrlOfPage(nullptr);
  tomelo::gui::SetDialogDriver(nullptr);
  // The chosen printer outlasts the job, so it is cleared here; otherwise later tests would find
  // no PDFs in the documents folder.
  tomelo::gui::SetPrintDestination({});
  EXPECT_EQ(server.finishedJobs("office", 2), (std::vector<std::string>{"p1", "p2"}))
      << "the printer stays the destination";
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // printer's data begins with the PDF mark.
  EXPECT_EQ(server.output("office").rfind("%PDF", 0), 0u);
  EXPECT_TRUE(pdfsIn(documents_).empty());
}

}  // namespace
}  // namespace tomelo::test::hosting
