// Print jobs of the printing engine with the test pagelet: contents pages, pages loaded and printed in print containers, skips, failures, cancels, quits and time-outs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <dirent.h>

#include <fstream>
#include <string>
#include <vector>

#include "Data/Models/TContentModel.h"
#include "Interface/Main/TPageletContainerPrint.h"
#include "Interface/Utils/CPrintingEngine.h"
#include "Interface/Utils/TChapterModelToHtmlTocExporter.h"
#include "Os/UserInterface/CProgressPane.h"
#include "Platform/Gui/Clock.h"
#include "Platform/Win32/ShellFolders.h"
#include "tests/Interface/Main/Hosting/HostingSession.h"
#include "tests/Os/UserInterface/FakeProgressControl.h"
#include "tests/support/TestHome.h"

namespace tomelo::test::hosting {
namespace {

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

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Advances the window layer's clock when it gets WM_APP, from inside a wait.
class ClockWindow : public CWnd {
  DECLARE_MESSAGE_MAP()
 public:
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
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* info, UINT* error) override {
    const HRESULT hr = FakeProgressControl::Invoke(id, iid, lcid, flags, params, result, info, error);
    if (id == 8 && cancelWhileLoading && TestPagelet::last() && TestPagelet::last()->loads > 0)
      result->boolVal = VARIANT_TRUE;
    return hr;
  }
  bool cancelWhileLoading = false;
};

class PrintingEngine : public PageletHosting {
 protected:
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
  ~PrintingEngine() override {
    if (::IsWindow(engine_hwnd())) engine_->DestroyWindow();
    app_->m_pMainWnd = nullptr;
    TestPagelet::nextParts() = TestPageletParts{};
    tomelo::gui::useRealClock();
    for (const std::string& name : pdfsIn(documents_)) std::remove((documents_ + "/" + name).c_str());
  }
  HWND engine_hwnd() { return engine_ ? engine_->m_hWnd : nullptr; }

  // A page whose content is a local file: readable without the network.
  void giveFile(TPageModel* page) {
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
    for (TestPagelet* pagelet : TestPagelet::live()) {
      auto* page = reinterpret_cast<TPageModel*>(pagelet->page);
      std::string line = page ? std::string(page->getTitle()) + ":" : "?:";
      for (const std::string& call : pagelet->calls)
        if (call.rfind("put_Mode", 0) == 0 || call == "Load" || call.rfind("PrintPage", 0) == 0) line += " " + call;
      out.push_back(line);
    }
    return out;
  }

  ProgressControl progress_;
  FakeProgressFactory progressFactory_;
  std::string documents_;
  CPrintingEngine* engine_ = nullptr;
};

TEST_F(PrintingEngine, AChapterPrintsItsContentsPageThenEachPageInItsContainer) {
  engine_->setUpper(1);
  EXPECT_TRUE(engine_->print(c1_, 1));
  EXPECT_EQ(pdfsIn(documents_).size(), 1u) << "the contents page";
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
  const std::string first = std::string(engine_->getExporter(0)->getFolder()),
                    second = std::string(engine_->getExporter(1)->getFolder());
  EXPECT_NE(first, second);
  EXPECT_TRUE(exists(first) && exists(second));
  engine_->DestroyWindow();
  engine_ = nullptr;
  EXPECT_FALSE(exists(first) || exists(second)) << "the folders go with the engine";
}

TEST_F(PrintingEngine, NestedChaptersPrintTheirContentsBeforeTheirPages) {
  TModelPtr<TChapterModel> top = newChapter("top"), inner = newChapter("inner");
  summary_->addPage(top, true);
  top->addPage(inner, true);
  inner->addPage(p3_, true);
  EXPECT_TRUE(engine_->print(top, 1));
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
    TestPagelet::nextParts().load = c.loadInterface;
    TestPagelet::nextParts().loadResult = c.loadResult;
    EXPECT_EQ(engine_->print(page, 1), c.result) << c.name;
    EXPECT_EQ(asked(), c.asked) << c.name;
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
  CString title, cancel, step, comment;
  title.LoadString(579);
  cancel.LoadString(65);
  comment.FormatMessage(581, static_cast<LPCSTR>(CString("p1")));
  step.FormatMessage(572, 2, 2);
  EXPECT_EQ(progress_.values[5], std::string(title));
  EXPECT_EQ(progress_.values[7], std::string(cancel));
  EXPECT_EQ(progress_.values[4], std::string(comment));
  EXPECT_EQ(progress_.values[6], std::string(step));
  EXPECT_EQ(progress_.values[3], "2");
}

TEST_F(PrintingEngine, ACancelWhileAPageLoadsLetsItFinishAndStopsBeforeTheNextItem) {
  engine_->setUpper(1);
  engine_->showProgress();
  progress_.cancelWhileLoading = true;
  EXPECT_FALSE(engine_->print(c1_, 1));
  EXPECT_EQ(asked(), (std::vector<std::string>{"p1: put_Mode 24 Load PrintPage 1"}));
}

TEST_F(PrintingEngine, AQuitDuringAWaitIsPostedAgainAndCancelsTheJob) {
  TestPagelet::nextParts().reportsLoad = false;
  ::PostQuitMessage(3);
  EXPECT_FALSE(engine_->print(p1_, 1));
  EXPECT_EQ(asked(), (std::vector<std::string>{"p1: put_Mode 24 Load"}));
  MSG msg;
  ASSERT_TRUE(::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, WPARAM(3));
}

TEST_F(PrintingEngine, AContainerThatNeverReportsIsGivenUpAfterAMinuteAndTheJobGoesOn) {
  TestPagelet::nextParts().reportsLoad = false;
  tomelo::gui::useManualClock(1000);
  ClockWindow clock;
  ASSERT_TRUE(clock.CreateEx(0, AfxRegisterWndClass(0), "clock", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr));
  clock.PostMessage(WM_APP, CPrintingEngine::kContainerWait - 1, 0);
  clock.PostMessage(WM_APP, 1, 0);
  EXPECT_TRUE(engine_->print(p1_, 1));
  EXPECT_EQ(asked(), (std::vector<std::string>{"p1: put_Mode 24 Load"}));
  EXPECT_EQ(engine_->getContainerManager()->inUseCount(), 0) << "given back";
  clock.DestroyWindow();
}

}  // namespace
}  // namespace tomelo::test::hosting
