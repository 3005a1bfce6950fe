// The search threads: the messages and records a search posts, who gives the references back, the stored search, cancels and a window gone.
#include <gtest/gtest.h>

#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/System/Pagelet/Index/TIndexSearchThread.h"
#include "Platform/Com/Bstr.h"
#include "Platform/Com/ComText.h"
#include "Platform/Win32/Sync.h"
#include "tests/Interface/System/Pagelet/Index/IndexFixture.h"

namespace tomelo::test {
namespace {

// Runs search threads on the fixture's book and checks the messages they post, the pages left in
// the index and the query stored with it. make() fills a thread's fields before start(), receive()
// plays the pagelet's part by taking messages until the end message, and join() waits for the
// thread before deleting it. Posted records carry ownership: the receiver frees the texts and
// records and releases the references in them, and when the window is gone the thread has to do
// so. The cancel tests cover a stop before the start, after the first find and around the end.
int references(TObjectModel* model) {
  // The count returned by addRef includes the reference just taken: a model held twice answers 3,
  // and the result is 2.
  const int count = model->addRef();
  model->release();
  return count - 1;
}

class SearchThread : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    ASSERT_TRUE(window_.CreateEx(0, AfxRegisterWndClass(0), "search receiver", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  }
  void TearDown() override {
    if (window_.m_hWnd) window_.DestroyWindow();
    IndexTest::TearDown();
  }
  // The thread type can be replaced, so that a test can supply its own indexer. A null window
  // means the fixture's receiver, so a test that wants no window at all must clear the field
  // afterwards.
  template <class Thread = TIndexSearchThread>
  Thread* make(const char* query, BYTE wholeWord = 0, HWND window = nullptr) {
    auto* thread = new Thread;
    thread->m_index = static_cast<TObjectModel*>(index_);
    thread->m_book = book_;
    thread->m_window = window ? window : window_.m_hWnd;
    thread->m_query = query;
    thread->m_wholeWord = wholeWord;
    return thread;
  }
  // Receives as the pagelet does until the end message, one line a message; cancelOnFound cancels at the first page.
  std::vector<std::string> receive(TIndexSearchThread* thread, bool cancelOnFound = false) {
    std::vector<std::string> lines;
    for (bool ended = false; !ended;) {
      MSG msg;
      // Polls instead of blocking, and sleeps a millisecond when the queue is empty.
      if (!::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::Sleep(1);
        continue;
      }
      // Messages for other windows are dispatched as usual and stay out of the recorded lines.
      if (msg.hwnd != window_.m_hWnd) {
        ::DispatchMessage(&msg);
        continue;
      }
      // Lines begin with the message's offset from WM_USER, so the end message reads "12".
      const UINT id = msg.message - WM_USER;
      switch (msg.message) {
        case kSearchStatusMessage: {
          // The text now belongs to the receiver, which frees it once it is copied into the line.
          BSTR text = reinterpret_cast<BSTR>(msg.wParam);
          lines.push_back("5 '" + com::toUtf8(text) + "'");
          ::SysFreeString(text);
          break;
        }
        case kSearchProgressMessage:
          lines.push_back("6 " + std::to_string(msg.wParam));
          break;
        case kSearchFoundMessage: {
          auto* found = reinterpret_cast<TIndexFoundPage*>(msg.wParam);
          lines.push_back("11 " + std::string(static_cast<LPCSTR>(found->page->getTitle())) + (found->add ? " add" : ""));
          EXPECT_EQ(found->index, static_cast<TObjectModel*>(index_));
          // The page goes into the index before the record's references are released, as the
          // pagelet would do it. The thread itself does not add it.
          static_cast<TChapterModel*>(found->index)->addPage(found->page, found->add);
          found->page->release();
          found->index->release();
          delete found;
          // Cancels from the receiving thread, after the first page is already in the index.
          if (cancelOnFound) thread->cancel();
          break;
        }
        case kSearchStateMessage: {
          auto* state = reinterpret_cast<TIndexPageState*>(msg.wParam);
          lines.push_back("13 " + std::string(static_cast<LPCSTR>(state->page->getTitle())) + "=" + (state->state ? "1" : "0"));
          // This record carries a reference to the page alone, unlike the found record, which also
          // holds one to the index.
          state->page->release();
          delete state;
          break;
        }
        // A message without a record is noted by its number alone; the end message is among these
        // and stops the loop after its line is added.
        default:
          lines.push_back(std::to_string(id));
          ended = msg.message == kSearchEndedMessage;
      }
    }
    return lines;
  }
  // The object may be deleted only after its thread has ended, hence the wait on its handle first.
  static void join(TIndexSearchThread* thread) {
    EXPECT_EQ(::WaitForSingleObject(thread->m_hThread, 10000), WAIT_OBJECT_0);
    delete thread;
  }
  std::string stored() {
    TModelPtr<TPropertyObjectModel> properties;
    // Attach takes over the reference that getProperty returned, so none is added here.
    properties.Attach(index_->getProperty(kSearchParametersProperty));
    if (!properties) return "none";
    CString query;
    // Stays -1 if the options field cannot be read, which no expected text matches.
    LONG options = -1;
    properties->getString(kCurrentQueryField, query);
    properties->getLong(kSearchOptionsField, options);
    return std::string(static_cast<LPCSTR>(query)) + " " + std::to_string(options);
  }
  CWnd window_;
};

TEST_F(SearchThread, ASearchEmptiesTheIndexStoresItselfAndReportsInMessages) {
  TModelPtr<TPageModel> red = page("Red car");
  TModelPtr<TPageModel> bus = page("Bus");
  index_->addPage(bus, false);
  // Taken before the search, so that a reference left behind by a posted record would show as a
  // higher count at the end.
  const int before = references(red);
  TIndexSearchThread* thread = make("car", 1);
  ASSERT_TRUE(thread->start());
  // Four entries make each worth 25 percent: 75 comes before the records of Red car and 100 before
  // that of Bus. The second 100 closes the search.
  const std::vector<std::string> lines = receive(thread);
  join(thread);
  // The book's list: the summary, the chapter, then its two pages.
  EXPECT_EQ(lines, (std::vector<std::string>{"3", "6 0", "5 ''", "5 'Searching the pages of the book'", "6 25",
                                             "6 50", "6 75", "13 Red car=0", "11 Red car", "6 100", "13 Bus=0",
                                             "6 100", "5 ''", "12"}));
  // Bus was put in before the search and is gone, because the search empties the index first.
  EXPECT_EQ(indexTitles(), (std::vector<std::string>{"Red car"}));
  // The options are 14 here and 12 in the searches without whole words, so the whole word choice
  // accounts for 2.
  EXPECT_EQ(stored(), "car 14");
  EXPECT_EQ(references(red), before);
}

// The hidden page loader's browser lives in the search thread's own apartment.
TEST_F(SearchThread, TheThreadSearchesCachedPageTexts) {
  // The title does not contain the query, so the page can be found only through its text.
  page("Text page", "/text.htm", "<html><body>my red car is fast</body></html>");
  TIndexSearchThread* thread = make("\"red car\"");
  ASSERT_TRUE(thread->start());
  receive(thread);
  join(thread);
  EXPECT_EQ(indexTitles(), (std::vector<std::string>{"Text page"}));
}

TEST_F(SearchThread, AnEmptyQueryStillEmptiesStoresAndEnds) {
  TModelPtr<TPageModel> bus = page("Bus");
  index_->addPage(bus, false);
  TIndexSearchThread* thread = make("");
  ASSERT_TRUE(thread->start());
  // No status or progress is posted for an empty query, just the end message.
  EXPECT_EQ(receive(thread), (std::vector<std::string>{"12"}));
  join(thread);
  EXPECT_TRUE(indexTitles().empty());
  // The stored query is empty, so the text starts with the separating space.
  EXPECT_EQ(stored(), " 12");
}

TEST_F(SearchThread, AWindowGoneGetsNothingAndTheThreadGivesTheReferencesBack) {
  TModelPtr<TPageModel> red = page("Red car");
  const int pageBefore = references(red), indexBefore = references(index_);
  CWnd gone;
  ASSERT_TRUE(gone.CreateEx(0, AfxRegisterWndClass(0), "gone", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0));
  // Copied first, because DestroyWindow clears the handle in the window object.
  HWND handle = gone.m_hWnd;
  gone.DestroyWindow();
  TIndexSearchThread* thread = make("car", 0, handle);
  ASSERT_TRUE(thread->start());
  EXPECT_EQ(::WaitForSingleObject(thread->m_hThread, 10000), WAIT_OBJECT_0);
  delete thread;
  // Handles whatever is still queued, so that a page added late would show in the checks below.
  pump();
  EXPECT_EQ(references(red), pageBefore);
  EXPECT_EQ(references(index_), indexBefore);
  EXPECT_TRUE(indexTitles().empty()) << "the receiver never added it";
}

// An indexer that, once it has reported its first page, waits until it is cancelled: the receiver's cancel
// then always comes before the rest of the book, however the two threads are scheduled.
class WaitsForTheCancelAfterItsFirstFind : public TPageIndexer {
 public:
  // Puts gate() between the indexer and the thread's own callback. The original callback and its
  // data are saved first, since setCallback replaces them.
  void run(CString query, WORD options) override {
    m_forward = m_callback;
    m_forwardData = m_callbackData;
    setCallback(&gate, this);
    TPageIndexer::run(query, options);
  }

 private:
  static int gate(unsigned kind, int value, int reserved1, const char* text, int reserved2, intptr_t object1,
                  intptr_t object2, void* data) {
    auto* self = static_cast<WaitsForTheCancelAfterItsFirstFind*>(data);
    // The find is forwarded before the wait. The other way round, the receiver would not yet have
    // the message that makes it cancel, and the wait would run to its limit.
    const int answer =
        self->m_forward(kind, value, reserved1, text, reserved2, object1, object2, self->m_forwardData);
    if (kind == kIndexerPageFound)
      for (int waited = 0; !self->isCancelled() && waited < 10000; ++waited) ::Sleep(1);
    return answer;
  }
  TIndexerCallback m_forward = nullptr;
  void* m_forwardData = nullptr;
};

class GatedSearchThread : public TIndexSearchThread {
 protected:
  // The thread asks this method for its indexer, which is how the waiting one gets in.
  TPageIndexer* makeIndexer() override { return new WaitsForTheCancelAfterItsFirstFind; }
};

TEST_F(SearchThread, ACancelledSearchKeepsWhatItFoundAndItsStoredQuery) {
  for (const char* title : {"car 1", "car 2", "car 3", "car 4"}) page(title);
  TIndexSearchThread* thread = make<GatedSearchThread>("car");
  ASSERT_TRUE(thread->start());
  const std::vector<std::string> lines = receive(thread, true);
  join(thread);
  // Four titles match, but the wait holds the indexer at the first until the cancel is in.
  EXPECT_EQ(indexTitles(), (std::vector<std::string>{"car 1"}));
  EXPECT_EQ(stored(), "car 12");
  EXPECT_EQ(lines.back(), "12");
}

// A stop that comes before the search has made its indexer is not lost.
TEST_F(SearchThread, ACancelBeforeTheIndexerIsMadeStopsTheSearch) {
  for (const char* title : {"car 1", "car 2", "car 3", "car 4"}) page(title);
  TIndexSearchThread* thread = make("car");
  // The thread has not started, so there is no indexer to stop yet; the request must be remembered
  // until there is one.
  thread->cancel();
  ASSERT_TRUE(thread->start());
  const std::vector<std::string> lines = receive(thread);
  join(thread);
  EXPECT_TRUE(indexTitles().empty());
  // The query is stored even though the search was stopped before it found a page.
  EXPECT_EQ(stored(), "car 12");
  EXPECT_EQ(lines.back(), "12");
}

TEST_F(SearchThread, CancelsRacedAgainstTheEndNeverReachADeletedIndexer) {
  for (int i = 0; i < 5; ++i) page(("car " + std::to_string(i)).c_str());
  // Repeated because the moment at which a cancel meets the end of the thread differs from round
  // to round.
  for (int round = 0; round < 20; ++round) {
    TIndexSearchThread* thread = make("car");
    // Without a window there is nothing to receive, and the test thread is free to call cancel
    // until the handle is signalled.
    thread->m_window = nullptr;
    ASSERT_TRUE(thread->start());
    while (::WaitForSingleObject(thread->m_hThread, 0) != WAIT_OBJECT_0) thread->cancel();
    delete thread;
  }
}

TEST_F(SearchThread, AThreadWhosePageletWentFreesItself) {
  page("car");
  auto* thread = new TThesaurusSearchThread;
  thread->m_index = static_cast<TObjectModel*>(index_);
  thread->m_query = "car";
  thread->m_window = window_.m_hWnd;
  // A handle of the test's own. After detach() the thread object may delete itself at any moment,
  // so its m_hThread must not be read again.
  HANDLE handle = nullptr;
  ASSERT_TRUE(thread->start());
  ::DuplicateHandle(::GetCurrentProcess(), thread->m_hThread, ::GetCurrentProcess(), &handle, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
  thread->detach();  // the pagelet forgets it
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(::WaitForSingleObject(handle, 10000), WAIT_OBJECT_0);
  ::CloseHandle(handle);
  pump();
}

}  // namespace
}  // namespace tomelo::test
