// THTMLProcessingEngine: one hidden load of a page of the Web-book export, its documents handed over when complete.
#pragma once
#include "Data/Exchange/DHtml/TDHTMLVisitors.h"
#include "Platform/Mfc/CString.h"

struct IWebBrowserTreeRoot;
typedef void (*TDHTMLAnnotationCallback)(IWebBrowserTreeRoot* root, void* userData);

// One engine per page load, owned by the caller. process() runs on the user-interface thread and
// pumps its queue until the page's top-level document is complete or the watchdog gives up.
class THTMLProcessingEngine {
 public:
  // The watchdog's timer and delay: a page whose top-level document does not complete within
  // this time of the navigation or of its last completed frame ends without callbacks.
  static constexpr unsigned kWatchdogTimer = 1914;
  static constexpr unsigned kWatchdogDelay = 10000;
  static constexpr unsigned kNavigateFlags = 58;
  static constexpr long kDownloadControl = 0x40000F00;

  THTMLProcessingEngine() = default;
  THTMLProcessingEngine(const THTMLProcessingEngine&) = delete;
  THTMLProcessingEngine& operator=(const THTMLProcessingEngine&) = delete;

  void setUrl(const CString& text) { url = text; }
  const CString& getUrl() const { return url; }
  // The annotation callback once with the page's frame tree, then the document callback once per
  // document, frames before the documents that hold them. 0 when the load is over, also when a
  // WM_QUIT arrived (posted again) or the hidden view could not be made.
  int process(TDHTMLDocumentCallback documentCallback, TDHTMLAnnotationCallback annotationCallback, void* userData);

  bool done = false;

 private:
  CString url;
};
