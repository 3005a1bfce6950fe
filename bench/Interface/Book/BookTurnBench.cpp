// Turning a book of 40 pages page by page in book mode, each page shown by the test pagelet: a turn that shows a page
// never shown (its container made and its pagelet loaded) beside a turn over pages shown before (both containers
// taken back from the book's pool, nothing loaded again). Each iteration is one turn.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Control/TLControl.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Interface/Book/TBookBrowser.h"
#include "Interface/Main/TLGui.h"
#include "Interface/Main/TOccManager.h"
#include "Interface/Main/TPageletContainerManager.h"
#include "Interface/Utils/TLookAndFeelRes.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/Win32/Module.h"
#include "tests/support/BenchEngine.h"
#include "tests/support/TestHome.h"
#include "tests/support/TestPagelet.h"

namespace {

constexpr int kPages = 40;
constexpr int kTurnsPerBook = kPages;  // each turn shows one page more
constexpr int kTurns = 100;

using tomelo::test::TestPagelet;

void pump() {
  MSG msg;
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
}

TModelPtr<TBookModel> newBook(int number) {
  tldata::UpdateTransaction level;
  TModelPtr<TBookModel> book;
  TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &book, true);
  book->setName(("Book " + std::to_string(number)).c_str());
  TModelPtr<TSummaryModel> summary;
  summary.Attach(book->getSummary());
  for (int p = 0; p < kPages; ++p) {
    TModelPtr<TPageModel> page;
    TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &page, true);
    page->setTitle(("Page " + std::to_string(p + 1)).c_str());
    summary->addPage(page);
  }
  level.commit();
  return book;
}

struct Session {
  CWnd host;
  TBookBrowser* browser = nullptr;
  std::vector<TModelPtr<TBookModel>> fresh;  // books never shown, one taken each time the last one is read through
  size_t nextFresh = 0;
  int loads = 0;  // pagelets loaded during the timed turns
};
Session* gSession = nullptr;

void show(TBookModel* book) {
  gSession->browser->setBook(book);
  TContextModel::gContext->setBook(book, false);
  pump();
}

// One turn to the next spread, shown once the browser has handled what the turn posted.
void turn() {
  IBookControler* controler = gSession->browser->bookControler();
  controler->Execute(IBookControler::NEXT_PAGE, 1, tlcontrol::intVariant(1));
  pump();
}

// The containers of the shown book's pool, in use or parked.
int containers() {
  TPageletContainerManager* pool = gSession->browser->getContainerManager();
  return pool ? pool->inUseCount() + pool->parkedCount() : 0;
}

// One turn; `made` counts the containers it added to the pool.
void countedTurn(int& made) {
  const int before = containers();
  turn();
  made += containers() - before;
}

bool atTheEnd() { return !gSession->browser->getBook()->isPagePresent(TBookModel::NEXT_PAGE); }

void BM_TurnMakingContainers(benchmark::State& state) {
  Session& s = *gSession;
  show(s.fresh[s.nextFresh++]);
  int made = 0;
  for (auto _ : state) {
    if (atTheEnd()) {
      state.PauseTiming();
      show(s.fresh[s.nextFresh++]);
      state.ResumeTiming();
    }
    countedTurn(made);
  }
  state.counters["made_per_turn"] = double(made) / double(state.iterations());
}
BENCHMARK(BM_TurnMakingContainers)->Unit(benchmark::kMillisecond)->Iterations(kTurns);

void BM_TurnFromThePool(benchmark::State& state) {
  Session& s = *gSession;
  IBookControler* controler = s.browser->bookControler();
  // The book read through once: every spread's containers wait in its pool.
  TModelPtr<TBookModel> book = s.fresh[s.nextFresh++];
  show(book);
  while (!atTheEnd()) turn();
  controler->Execute(IBookControler::SUMMARY, 1, tlcontrol::intVariant(1));
  pump();
  int made = 0, loads = 0;
  for (TestPagelet* pagelet : TestPagelet::live()) loads -= pagelet->loads;
  for (auto _ : state) {
    if (atTheEnd()) {
      state.PauseTiming();
      controler->Execute(IBookControler::SUMMARY, 1, tlcontrol::intVariant(1));
      pump();
      state.ResumeTiming();
    }
    countedTurn(made);
  }
  for (TestPagelet* pagelet : TestPagelet::live()) loads += pagelet->loads;
  state.counters["made_per_turn"] = double(made) / double(state.iterations());
  state.counters["loads_per_turn"] = double(loads) / double(state.iterations());
}
BENCHMARK(BM_TurnFromThePool)->Unit(benchmark::kMillisecond)->Iterations(kTurns);

// The library, the controllers, the look and the test pagelet; a browser in book mode of the look's size.
int run(int argc, char** argv) {
  const std::string bin = tomelo::test::binDir();
  if (tomelo::com::registerServerModule(bin + "/TLControl.so", true) != S_OK) return 1;
  TGlobalResource().AddLibrary(LoadLibraryEx((bin + "/Languages/Neutral.plr").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  HINSTANCE look = LoadLibraryEx((bin + "/Skins/HiTech.plr").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!look) return 1;
  TGlobalResource().AddLibrary(look);
  if (!TLGuiStart() || !TLookAndFeelRes::init(look)) return 1;
  TContextModel::initGlobalContext();
  TOccManager sites;
  AfxEnableControlContainer(&sites);
  TestPagelet::Register();
  for (const char* type : {"default", "chapter", "index"})
    TPreferences("Interface\\Display").SetString(type, tomelo::test::kTestPageletProgId);

  Session session;
  gSession = &session;
  for (int i = 0; i < kTurns / kTurnsPerBook + 3; ++i) session.fresh.push_back(newBook(i));
  session.host.CreateEx(0, AfxRegisterWndClass(0), "book", WS_POPUP | WS_VISIBLE, 0, 0, 801, 561, nullptr, nullptr);
  session.browser = new TBookBrowser;
  session.browser->setLogicalPoint(CPoint(0, 0));
  session.browser->setLogicalSize(CSize(session.browser->recordWord(0), session.browser->recordWord(1)));
  if (!session.browser->Create(nullptr, "TBookBrowser", WS_CHILD | WS_VISIBLE, CRect(0, 0, 801, 561), &session.host, 0))
    return 1;
  session.browser->SendMessage(WM_BROWSER_VIEW_MODE, 4, 0);
  pump();
  if (!session.browser->bookControler()) return 1;
  // The arrows' flags, which tell where the book ends, are published once the controller listens.
  session.browser->bookControler()->StartListening();

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  session.host.DestroyWindow();
  pump();
  TContextModel::gContext->setBook(nullptr, false);
  session.fresh.clear();
  for (const char* type : {"default", "chapter", "index"}) TPreferences("Interface\\Display").Remove(type);
  TestPagelet::Unregister();
  AfxGetModuleState()->m_pOccManager = nullptr;
  TLookAndFeelRes::exit();
  TLGuiStop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return tomelo::test::runOverEngine(&run, argc, argv); }
