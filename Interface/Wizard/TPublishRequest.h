// TPublishRequest and TPublishThreadData: what the publishing thread gives the publishing dialog and what it hands
// back to the completion page that waits for it.
#pragma once
#include <atomic>
#include <mutex>

#include "Interface/Main/TLGui.h"
#include "Platform/Mfc/CString.h"

struct ISimplePublisher;
class CPropSheetTavu;

// The dialog's input and output. The request holds a reference of its own on the publisher.
class TLGUI_API TPublishRequest {
 public:
  TPublishRequest(const CString& siteName, const CString& localFolder, const CString& sitePath,
                  ISimplePublisher* publisher);
  ~TPublishRequest();
  TPublishRequest(const TPublishRequest&) = delete;
  TPublishRequest& operator=(const TPublishRequest&) = delete;

  CString strSiteName;
  CString strLocalFolder;
  CString strSitePath;
  ISimplePublisher* pPublisher = nullptr;
  // 1 when the upload succeeded.
  std::atomic<int> bResult{0};
  // Written by the dialog's thread, read by the worker's.
  std::atomic<int> bCancel{0};
  // Why the upload failed, where a text explains it; the worker and the dialog's Cancel both write it.
  CString strMessage;
  void setMessage(const CString& text);
  CString message();

 private:
  std::mutex m_lock;
};

// Between the completion page and the publishing thread, shared by both: the wizard data the upload needs (copied
// on the page's thread, with a reference of its own on the publisher), the done flag and the outcome.
struct TLGUI_API TPublishThreadData {
  explicit TPublishThreadData(const CPropSheetTavu& sheet);
  ~TPublishThreadData();
  TPublishThreadData(const TPublishThreadData&) = delete;
  TPublishThreadData& operator=(const TPublishThreadData&) = delete;

  CString strSiteName;
  CString strLocalFolder;
  CString strSitePath;
  ISimplePublisher* pPublisher = nullptr;
  // The thread that waits for the flag: it is woken when the flag is set.
  DWORD nWaitingThread = 0;
  std::atomic<bool> bDone{false};
  int nResult = 0;
  CString strMessage;
};

// The publishing thread: builds the request, runs the dialog modally, copies the outcome back and sets the done
// flag. Its one argument is a new std::shared_ptr<TPublishThreadData>, which the thread deletes.
TLGUI_API UINT PublishThreadProc(void* threadData);
