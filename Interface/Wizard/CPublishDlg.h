// CPublishDlg: the publishing dialog, which runs the upload worker on a thread of its own and shows what it does:
// the file being posted, the attempt or the connection step, and the share of the Web book posted so far.
#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "Interface/Main/TLGui.h"
#include "Platform/MfcWin/AfxCmn.h"
#include "Platform/MfcWin/AfxDialog.h"

class CHtmlHelpHook;
class CWinThread;
class TProgressHelper;
class TPublishRequest;

class TLGUI_API CPublishDlg : public CDialog {
  DECLARE_DYNAMIC(CPublishDlg)
  DECLARE_MESSAGE_MAP()
 public:
  enum { IDD = 188, IDC_PROGRESS = 1184, IDC_LINE1 = 1185, IDC_LINE2 = 1187 };
  // Start the worker (posted to itself once open), end the dialog (posted by the worker), then the worker's reports.
  enum { ID_START_WORKER = 1234, ID_END_DIALOG = 1235, WM_PUBLISH_PERCENT = 1236, WM_PUBLISH_LINE1 = 1237,
         WM_PUBLISH_LINE2 = 1238 };
  // Attempts a file is given in a pass; failed files a pass takes before it asks whether to go on.
  enum { ATTEMPT_COUNT = 3, FAILURE_LIMIT = 5 };

  // One entry of the upload: a local path ("/" at the end of a folder) and its address on the site.
  struct Entry {
    CString path;
    CString url;
  };

  explicit CPublishDlg(TPublishRequest* request, CWnd* parent = nullptr);
  ~CPublishDlg() override;

  // The site's posting URL as the publisher lists it, with a final "/"; "" for a site it does not list.
  CString SiteUrl();
  // The address the Web book goes to: the site's URL, then the site path's folders.
  static CString TargetBaseUrl(const CString& siteUrl, const CString& sitePath);
  // The folder's entries below `base`, folders before their contents, in the order the file system gives them;
  // false when the folder (or a folder inside it) cannot be listed.
  static bool ListFolder(const CString& folder, const CString& base, std::vector<Entry>& entries);
  // The upload worker: 1 when it ran to its end, 0 when it stopped early.
  static UINT UploadWorker(CPublishDlg* dialog);
  // Waits until the worker's thread has ended, answering the messages it sends meanwhile.
  void WaitForWorker();
  // True once the worker has ended (or could not start).
  bool WorkerDone() const { return m_bWorkerDone; }

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnCancel() override;

  CString m_strLine1;
  CString m_strLine2;
  CProgressCtrl m_wndProgress;
  std::atomic<int> m_bCancel{0};
  DWORD* m_pHelpIds;
  TPublishRequest* m_pRequest;
  TProgressHelper* m_pProgress = nullptr;
  int m_nLastPercent = -1;

 protected:
  void OnStartWorker();
  void OnEndDialog();
  void OnDestroy();
  LRESULT OnPercent(WPARAM percent, LPARAM);
  LRESULT OnLine1(WPARAM, LPARAM text);
  LRESULT OnLine2(WPARAM, LPARAM text);

 private:
  static UINT workerThread(void* dialog);
  bool cancelled() const;
  // The worker's reports to the dialog.
  void postText(UINT message, const CString& text);
  void setLine1(const CString& text);
  void setLine2(const CString& text);
  void reportProgress();
  // The publisher's explanation of its last failure.
  CString errorText();
  // Connects to the request's site; false (the message set) when it cannot.
  bool connect();
  int runPasses(std::vector<Entry>& entries);
  // Posts one entry with its attempts: 1 posted, 0 failed, -1 the upload stops.
  int postEntry(const Entry& entry);

  CHtmlHelpHook* m_pHelpHook = nullptr;
  // The worker's last text of line 2.
  CString m_strLine2Sent;
  bool m_bLine2Sent = false;
  CWinThread* m_pWorker = nullptr;
  std::atomic<bool> m_bWorkerDone{false};
};
