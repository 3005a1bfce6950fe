// TPageLoader: loads a page in a hidden browser view on the calling thread and hands each of its documents to a callback.
#pragma once
#include <atomic>

#include "Platform/Mfc/CString.h"
#include "Platform/Win32/WinTypes.h"

struct IHTMLDocument2;
class CWnd;
class SearchHTMLProcessingEngineNavigatorView;

using TPageLoaderCallback = void (*)(IHTMLDocument2* document, void* data);

// The view is made by the first load and reused by the next ones; the loader and its view belong
// to the thread that loads. The documents of a page come frames first, each frameset after its
// frames, until the data's found flag (a TPageSearchData) is set.
class TPageLoader {
 public:
  TPageLoader() = default;
  ~TPageLoader();
  TPageLoader(const TPageLoader&) = delete;
  TPageLoader& operator=(const TPageLoader&) = delete;

  void setUrl(const CString& url) { m_url = url; }
  // A flag that ends the wait for the current page once it is set (the search's cancel).
  void setCancelFlag(const std::atomic<unsigned char>* cancelled) { m_cancelled = cancelled; }
  // 0 when the load is over: complete, timed out, cancelled or ended by the thread's quit.
  int load(TPageLoaderCallback callback, void* data);

  // Without a document for this long after the navigation starts or after the last frame completes, a load ends.
  static void setWatchdogMs(unsigned ms);
  static unsigned watchdogMs();

  // The hidden view's window; null before the first load.
  HWND viewWindow() const;

  bool done = false;

 private:
  friend class SearchHTMLProcessingEngineNavigatorView;
  CString m_url;
  SearchHTMLProcessingEngineNavigatorView* m_view = nullptr;
  CWnd* m_host = nullptr;
  const std::atomic<unsigned char>* m_cancelled = nullptr;
};
