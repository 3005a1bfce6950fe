// The search threads: the search inside one update transaction, the stored query and options, and the messages and records sent to the pagelet.
#include "Interface/System/Pagelet/Index/TIndexSearchThread.h"

#include <chrono>
#include <thread>

#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TIndexModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/System/Pagelet/Index/TPageIndexer.h"
#include "Os/Utils/TSound.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/Bstr.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"

namespace {

// Runs a search on a thread of its own and reports to the pagelet by posted messages. start posts
// the one message that sets it going; search then empties the index, stores the query, runs an
// indexer inside one transaction and commits. The indexer's callback turns its reports into
// messages and hands over strings and model references with them. m_lock guards the indexer
// pointer and the ending, which the window's thread reaches through cancel and detach.
constexpr UINT kEndSound = 101;
constexpr auto kStartPatience = std::chrono::seconds(5);

// Packs two bits per option, lowest first, for the indexer. The values 1, 0, 1 and 2 give 1 + 0 +
// 16 + 128 = 145; higher bits of a value are cut off.
WORD optionsWord(BYTE matchCase, BYTE wholeWord, BYTE titlesAndTexts, BYTE annotations) {
  return WORD((matchCase & 3) | ((wholeWord & 3) << 2) | ((titlesAndTexts & 3) << 4) | ((annotations & 3) << 6));
}

// Keeps one bit per option for the stored property, so the values 1 and 2 are stored alike: 1, 0,
// 1 and 2 give 1 + 4 + 8 = 13.
LONG storedOptions(BYTE matchCase, BYTE wholeWord, BYTE titlesAndTexts, BYTE annotations) {
  return (matchCase ? 1 : 0) | (wholeWord ? 2 : 0) | (titlesAndTexts ? 4 : 0) | (annotations ? 8 : 0);
}

}  // namespace

namespace tlindex {

void emptyIndex(TObjectModel* index) {
  auto* chapter = dynamic_cast<TIndexModel*>(index);
  if (!chapter) return;
  for (;;) {
    // A new iterator for every page, deleted before the removal, so none outlives a change to the
    // chapter. The loop also ends when a removal is refused, as it would otherwise meet the same
    // page forever.
    TModelIterator* pages = chapter->getPages();
    TModelPtr<TObjectModel> first;
    if (pages && pages->hasMoreElements()) first.Attach(pages->nextElement());
    delete pages;
    auto* page = dynamic_cast<TPageModel*>(static_cast<TObjectModel*>(first));
    if (!page || !chapter->removePage(page)) return;
  }
}

void storeSearch(TObjectModel* index, const CString& query, LONG options) {
  if (!index) return;
  TModelPtr<TPropertyObjectModel> properties;
  properties.Attach(index->getProperty(kSearchParametersProperty));
  // Made on the first search and reused later. If it cannot be made, nothing is stored and the
  // search still goes on.
  if (!properties) {
    if (!TMetaManager::createModelInstance(T_PROPERTY_OBJECT_MODEL_NAME, &properties, true) || !properties) return;
    properties->setObjectName(kSearchParametersProperty);
    index->putProperty(kSearchParametersProperty, properties);
  }
  properties->putString(kCurrentQueryField, query);
  properties->putLong(kSearchOptionsField, options);
}

}  // namespace tlindex

IMPLEMENT_DYNAMIC(TIndexSearchThread, CWinThread)
IMPLEMENT_DYNAMIC(TThesaurusSearchThread, TIndexSearchThread)

BEGIN_MESSAGE_MAP(TIndexSearchThread, CWinThread)
ON_THREAD_MESSAGE(kThreadSearchMessage, OnSearch)
ON_THREAD_MESSAGE(kThreadCancelMessage, OnCancel)
END_MESSAGE_MAP()

TIndexSearchThread::TIndexSearchThread() { m_bAutoDelete = FALSE; }

TIndexSearchThread::~TIndexSearchThread() = default;

// TRUE lets MFC enter the message loop, which the search message needs. COM is initialised per
// thread, and ExitInstance balances it.
BOOL TIndexSearchThread::InitInstance() {
  ::CoInitialize(nullptr);
  return TRUE;
}

int TIndexSearchThread::ExitInstance() {
  const int code = CWinThread::ExitInstance();
  ::CoUninitialize();
  return code;
}

BOOL TIndexSearchThread::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_QUIT) return TRUE;
  return CWinThread::PreTranslateMessage(msg);
}

bool TIndexSearchThread::start() {
  // Created suspended so that the lower priority is set before any of its code runs.
  if (!CreateThread(CREATE_SUSPENDED)) return false;
  SetThreadPriority(THREAD_PRIORITY_BELOW_NORMAL);
  ResumeThread();
  // The thread's queue may not take messages yet; a thread that never takes one is given up.
  const auto until = std::chrono::steady_clock::now() + kStartPatience;
  // Retries for at most five seconds. After giving up, detach has handed the object to its thread,
  // which the caller tells from a failed creation by m_hThread.
  while (!PostThreadMessage(kThreadSearchMessage, 0, 0)) {
    if (std::chrono::steady_clock::now() >= until) {
      detach();
      return false;
    }
    std::this_thread::yield();
  }
  return true;
}

// Called from the window's thread. The lock keeps search from deleting the indexer during the
// call, and the flag covers the time before an indexer exists.
void TIndexSearchThread::cancel() {
  TLockerGuard guard(&m_lock);
  m_cancelled = true;
  if (m_indexer) m_indexer->cancel();
}

// Taken under the same lock as the ending in OnSearch: a detach that comes first suppresses the
// end message. m_bAutoDelete then makes MFC delete the object when the thread ends.
void TIndexSearchThread::detach() {
  TLockerGuard guard(&m_lock);
  m_window = nullptr;
  m_detached = true;
  m_bAutoDelete = TRUE;
}

TPageIndexer* TIndexSearchThread::makeIndexer() { return new TPageIndexer; }

TPageIndexer* TThesaurusSearchThread::makeIndexer() { return new TThesaurusIndexer; }

void TIndexSearchThread::OnSearch(WPARAM, LPARAM) {
  search();
  TLockerGuard guard(&m_lock);
  HWND window = m_window;
  // Posted after search has returned, so the commit is done and the reports posted earlier are
  // handled first. The quit message ends the loop: a thread object serves one search.
  if (window && ::IsWindow(window)) ::PostMessage(window, kSearchEndedMessage, 0, 0);
  PostQuitMessage(0);
}

void TIndexSearchThread::search() {
  tldata::UpdateTransaction level;
  tlindex::emptyIndex(m_index);
  const WORD options = optionsWord(m_matchCase, m_wholeWord, m_titlesAndTexts, m_annotations);
  tlindex::storeSearch(m_index, m_query, storedOptions(m_matchCase, m_wholeWord, m_titlesAndTexts, m_annotations));
  TPageIndexer* indexer = makeIndexer();
  {
    TLockerGuard guard(&m_lock);
    m_indexer = indexer;
    // A stop pressed while the index was being emptied still stops this search.
    if (m_cancelled) indexer->cancel();
  }
  // The callback gets the address of m_window, not its value, so a detach during the run takes
  // effect at the next report.
  indexer->setCallback(&TIndexSearchThread::callback, &m_window);
  indexer->setModels(m_book, m_index);
  indexer->run(m_query, options);
  {
    TLockerGuard guard(&m_lock);
    m_indexer = nullptr;
    // Deleted under the lock, after the pointer is nulled, so cancel finds either a live indexer
    // or none.
    delete indexer;
  }
  level.commit();
  TSoundManager::PlayFromResource(kEndSound);
}

// Runs on the search thread. Kinds 4 and 5 bring model references, which pass to the receiving
// handler with the posted record and are released here if there is no window or the post fails.
int TIndexSearchThread::callback(unsigned kind, int value, int, const char* text, int, intptr_t object1,
                                 intptr_t object2, void* data) {
  HWND window = static_cast<std::atomic<HWND>*>(data)->load();
  const bool live = window && ::IsWindow(window);
  auto* model1 = reinterpret_cast<TObjectModel*>(object1);
  auto* model2 = reinterpret_cast<TObjectModel*>(object2);
  switch (kind) {
    case 0:
      if (live) ::PostMessage(window, kSearchStartedMessage, 0, 0);
      break;
    case 1:
      if (live) ::PostMessage(window, kSearchReservedMessage, 0, 0);
      break;
    case 2:
      if (live) {
        BSTR status = ::SysAllocString(tomelo::com::toUtf16(text ? text : "").c_str());
        if (!::PostMessage(window, kSearchStatusMessage, WPARAM(status), 0)) ::SysFreeString(status);
      }
      break;
    case 3:
      if (live) ::PostMessage(window, kSearchProgressMessage, WPARAM(value), 0);
      break;
    case 4: {
      if (!live) {
        if (model1) model1->release();
        if (model2) model2->release();
        break;
      }
      // The report brings the index first and the page second, while the record takes the page
      // first.
      auto* found = new TIndexFoundPage{static_cast<TPageModel*>(model2), model1, value != 0};
      if (!::PostMessage(window, kSearchFoundMessage, WPARAM(found), 0)) {
        if (model1) model1->release();
        if (model2) model2->release();
        delete found;
      }
      // Holds the thread to about 1000 found pages a second at most, which gives the window time
      // to empty its message queue.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      break;
    }
    case 5: {
      if (!live) {
        if (model1) model1->release();
        break;
      }
      // Only the first object is used for this kind: the page, with a nonzero value meaning
      // searchable.
      auto* state = new TIndexPageState{static_cast<TPageModel*>(model1), value != 0};
      if (!::PostMessage(window, kSearchStateMessage, WPARAM(state), 0)) {
        if (model1) model1->release();
        delete state;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      break;
    }
    default:
      break;
  }
  return 0;
}
