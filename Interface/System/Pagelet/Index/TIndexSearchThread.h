// TIndexSearchThread and TThesaurusSearchThread: one search of a pagelet on a thread of its own, reported to the pagelet window by posted messages.
#pragma once
#include <atomic>

#include "Data/Models/TModelPtr.h"
#include "Os/Utils/TLocker.h"
#include "Platform/Mfc/CString.h"
#include "Platform/MfcWin/AfxThread.h"
#include "Platform/MfcWin/AfxWin.h"

class TBookModel;
class TObjectModel;
class TPageIndexer;
class TPageModel;

// Messages the search thread posts to the pagelet window.
enum : UINT {
  kSearchStartedMessage = WM_USER + 3,
  kSearchReservedMessage = WM_USER + 4,
  kSearchStatusMessage = WM_USER + 5,    // wParam: a BSTR the receiver frees
  kSearchProgressMessage = WM_USER + 6,  // wParam: 0 to 100
  kSearchFoundMessage = WM_USER + 11,    // wParam: a TIndexFoundPage the receiver frees with its references
  kSearchEndedMessage = WM_USER + 12,
  kSearchStateMessage = WM_USER + 13,    // wParam: a TIndexPageState the receiver frees with its reference
};
// Messages the panels send or post to the pagelet window.
enum : UINT {
  kSearchRequestMessage = WM_USER + 8,  // wParam: a TIndexSearchRequest the receiver frees
  kSearchCancelMessage = WM_USER + 9,
  kSearchClearMessage = WM_USER + 10,
};
// Messages posted to the thread.
enum : UINT {
  kThreadSearchMessage = WM_USER + 1,
  kThreadCancelMessage = WM_USER + 2,
};

struct TIndexSearchRequest {
  CString query;
  BYTE matchCase = 0;
  BYTE wholeWord = 0;
  BYTE titlesAndTexts = 1;
  BYTE annotations = 1;
};

// The page and the index each carry one reference for the receiver.
struct TIndexFoundPage {
  TPageModel* page;
  TObjectModel* index;
  bool add;
};

// The page carries one reference for the receiver.
struct TIndexPageState {
  TPageModel* page;
  bool state;
};

// The index's property object that keeps the last search.
inline constexpr char kSearchParametersProperty[] = "Search Parameters Properties";
inline constexpr char kCurrentQueryField[] = "Current Query";
inline constexpr char kSearchOptionsField[] = "Search Options";

namespace tlindex {
// Empties the index, inside the caller's transaction.
void emptyIndex(TObjectModel* index);
// Stores the query and the options (1 match case, 2 whole word, 4 titles and texts, 8 annotations) on the
// index; nothing when no property object can be had.
void storeSearch(TObjectModel* index, const CString& query, LONG options);
}  // namespace tlindex

// Made by a pagelet for one search and deleted by it once the thread has ended: the object does not delete
// itself, so that the pagelet's wait reads a live object. A pagelet that goes first lets go of it with
// detach, and the thread then frees its own object at its end.
class TIndexSearchThread : public CWinThread {
  DECLARE_DYNAMIC(TIndexSearchThread)
  DECLARE_MESSAGE_MAP()

 public:
  TIndexSearchThread();
  ~TIndexSearchThread() override;

  // The thread's apartment: the hidden page loader's browser and the frame tree are objects of it.
  BOOL InitInstance() override;
  int ExitInstance() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  // Creates the thread suspended, lowers its priority, resumes it and posts it the search; false (and no
  // thread left to the caller) when it cannot be created or takes no message within five seconds.
  bool start();
  // Cancels the search: the running indexer's, or the one the search has yet to make.
  void cancel();
  // The window is gone: the thread posts nothing more and frees its own object at its end.
  void detach();

  // The indexer's receiver: turns its reports into messages posted to the window the data names.
  static int callback(unsigned kind, int value, int, const char* text, int, intptr_t object1, intptr_t object2,
                      void* data);

  TModelPtr<TObjectModel> m_index;
  TModelPtr<TBookModel> m_book;
  std::atomic<HWND> m_window{nullptr};
  CString m_query;
  BYTE m_matchCase = 0;
  BYTE m_wholeWord = 0;
  BYTE m_titlesAndTexts = 1;
  BYTE m_annotations = 1;

 protected:
  virtual TPageIndexer* makeIndexer();
  void OnSearch(WPARAM, LPARAM);
  void OnCancel(WPARAM, LPARAM) { cancel(); }
  void search();

  TLocker m_lock;
  TPageIndexer* m_indexer = nullptr;
  bool m_cancelled = false;
  bool m_detached = false;
};

class TThesaurusSearchThread : public TIndexSearchThread {
  DECLARE_DYNAMIC(TThesaurusSearchThread)

 protected:
  TPageIndexer* makeIndexer() override;
};
