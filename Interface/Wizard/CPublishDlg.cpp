// The publishing dialog and its upload worker: every folder and file of the Web book posted to its address on the
// site, each given three attempts, a lost connection made again, failed files tried again in later passes if the
// user wishes, Cancel taken at the next step; the publishing thread that runs the dialog for the completion page.
#include "Interface/Wizard/CPublishDlg.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

#include "BookPress/SimplePublisher.h"
#include "Interface/Main/ISimplePublisher.h"
#include "Interface/Utils/CHtmlHelpHook.h"
#include "Interface/Wizard/CPropSheetTavu.h"
#include "Interface/Wizard/TPublishRequest.h"
#include "Os/UserInterface/TProgressHelper.h"
#include "Os/Utils/TWebPublisherHelpers.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Mfc/MessageBox.h"
#include "Platform/MfcWin/AfxThread.h"

IMPLEMENT_DYNAMIC(CPublishDlg, CDialog)

BEGIN_MESSAGE_MAP(CPublishDlg, CDialog)
ON_COMMAND(ID_START_WORKER, OnStartWorker)
ON_COMMAND(ID_END_DIALOG, OnEndDialog)
ON_MESSAGE(WM_PUBLISH_PERCENT, OnPercent)
ON_MESSAGE(WM_PUBLISH_LINE1, OnLine1)
ON_MESSAGE(WM_PUBLISH_LINE2, OnLine2)
ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {
enum {
  IDS_STARTING = 160, IDS_DONE = 161, IDS_POSTING_FILE = 162, IDS_ONE_FAILED = 163, IDS_CANCELLED = 164,
  IDS_TOO_MANY_FAILED = 165, IDS_ATTEMPT = 166, IDS_CONNECTING = 167, IDS_POSTING = 168, IDS_DISCONNECTING = 169,
  IDS_RECONNECTING = 170, IDS_SEVERAL_FAILED = 171, IDS_CANCELLING = 172, IDS_NO_ERROR_TEXT = 125
};

// The dialog's help list: no control of its own has a topic.
DWORD gPublishHelpIds[] = {0, 0};

CString loaded(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

CString textOf(BSTR text) {
  return text ? CString(tomelo::Utf16ToUtf8(std::u16string_view(text, SysStringLen(text))).c_str()) : CString();
}

CString takeText(LPARAM bstr) {
  const BSTR text = reinterpret_cast<BSTR>(bstr);
  CString out = textOf(text);
  SysFreeString(text);
  return out;
}

CComBSTR bstr(const CString& text) { return CComBSTR(std::string_view(static_cast<LPCSTR>(text))); }

bool endsWithSeparator(const CString& text) {
  const int n = text.GetLength();
  return n > 0 && (text[n - 1] == '/' || text[n - 1] == '\\');
}

// The name a line shows for an entry: the file's or the folder's own.
CString entryName(const CString& path) {
  std::string whole(static_cast<LPCSTR>(path));
  while (whole.size() > 1 && whole.back() == '/') whole.pop_back();
  const size_t slash = whole.rfind('/');
  return (slash == std::string::npos ? whole : whole.substr(slash + 1)).c_str();
}

bool askYesNo(const CString& text) { return AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES; }

bool isFolderPath(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool walk(const std::string& folder, const std::string& relative, const std::string& base,
          std::vector<CPublishDlg::Entry>& entries) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
  while (const dirent* item = ::readdir(dir)) {
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    // A link is posted as the file it names; a link to a folder is not followed, so that no loop is walked.
    if (S_ISLNK(st.st_mode) && (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) continue;
    if (S_ISDIR(st.st_mode)) {
      entries.push_back({(path + "/").c_str(), (base + relative + name + "/").c_str()});
      if (!walk(path, relative + name + "/", base, entries)) return false;
    } else if (S_ISREG(st.st_mode)) {
      entries.push_back({path.c_str(), (base + relative + name).c_str()});
    }
  }
  return true;
}
}  // namespace

// ---- the request and the publishing thread ----

TPublishRequest::TPublishRequest(const CString& siteName, const CString& localFolder, const CString& sitePath,
                                 ISimplePublisher* publisher)
    : strSiteName(siteName), strLocalFolder(localFolder), strSitePath(sitePath), pPublisher(publisher) {
  if (pPublisher) pPublisher->AddRef();
}

TPublishRequest::~TPublishRequest() {
  if (pPublisher) pPublisher->Release();
}

void TPublishRequest::setMessage(const CString& text) {
  std::lock_guard<std::mutex> lock(m_lock);
  strMessage = text;
}

CString TPublishRequest::message() {
  std::lock_guard<std::mutex> lock(m_lock);
  return strMessage;
}

TPublishThreadData::TPublishThreadData(const CPropSheetTavu& sheet)
    : strSiteName(sheet.m_strSiteName), strLocalFolder(sheet.m_strPublishFolder), strSitePath(sheet.m_strSitePath),
      pPublisher(sheet.m_pPublisher) {
  if (pPublisher) pPublisher->AddRef();
}

TPublishThreadData::~TPublishThreadData() {
  if (pPublisher) pPublisher->Release();
}

UINT PublishThreadProc(void* parameter) {
  // The thread shares the record with the page: a page that stopped waiting leaves it to this thread.
  std::shared_ptr<TPublishThreadData> data(*static_cast<std::shared_ptr<TPublishThreadData>*>(parameter));
  delete static_cast<std::shared_ptr<TPublishThreadData>*>(parameter);
  {
    TPublishRequest request(data->strSiteName, data->strLocalFolder, data->strSitePath, data->pPublisher);
    CPublishDlg dialog(&request);
    dialog.DoModal();
    dialog.WaitForWorker();
    data->nResult = request.bResult;
    data->strMessage = request.message();
  }
  data->bDone = true;
  if (data->nWaitingThread) ::PostThreadMessage(data->nWaitingThread, WM_NULL, 0, 0);
  return 0;
}

// ---- the dialog ----

CPublishDlg::CPublishDlg(TPublishRequest* request, CWnd* parent)
    : CDialog(IDD, parent), m_pHelpIds(gPublishHelpIds), m_pRequest(request) {}

CPublishDlg::~CPublishDlg() {
  WaitForWorker();
  delete m_pProgress;
  m_pProgress = nullptr;
}

void CPublishDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_LINE1, m_strLine1);
  DDX_Text(dx, IDC_LINE2, m_strLine2);
  DDX_Control(dx, IDC_PROGRESS, m_wndProgress);
}

BOOL CPublishDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_pHelpHook = new CHtmlHelpHook(m_pHelpIds);
  m_pHelpHook->HookWindow(this);
  PostMessage(WM_COMMAND, ID_START_WORKER, 0);
  UpdateData(FALSE);
  return TRUE;
}

void CPublishDlg::OnDestroy() {
  // Texts still on their way are freed here: the window that would free them goes.
  MSG pending;
  while (::PeekMessage(&pending, m_hWnd, WM_PUBLISH_LINE1, WM_PUBLISH_LINE2, PM_REMOVE))
    SysFreeString(reinterpret_cast<BSTR>(pending.lParam));
  if (m_pHelpHook) {
    m_pHelpHook->HookWindow(static_cast<CWnd*>(nullptr));
    delete m_pHelpHook;
    m_pHelpHook = nullptr;
  }
  // A dialog closed under a running worker (a run without a user ends its dialogs) stops it at its next step.
  if (m_pWorker && !m_bWorkerDone) {
    m_bCancel = 1;
    if (m_pRequest) m_pRequest->bCancel = 1;
  }
  CDialog::OnDestroy();
}

void CPublishDlg::OnStartWorker() {
  if (m_pWorker) return;
  m_pWorker = AfxBeginThread(&CPublishDlg::workerThread, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  if (!m_pWorker) {
    m_bWorkerDone = true;
    EndDialog(IDOK);
    return;
  }
  m_pWorker->m_bAutoDelete = FALSE;
  m_pWorker->ResumeThread();
}

void CPublishDlg::OnEndDialog() { EndDialog(IDOK); }

void CPublishDlg::OnCancel() {
  if (m_bCancel) return;
  m_bCancel = 1;
  m_pRequest->bCancel = 1;
  m_strLine2 = loaded(IDS_CANCELLING);
  if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->EnableWindow(FALSE);
  m_pRequest->setMessage(loaded(IDS_CANCELLED));
  UpdateData(FALSE);
}

// Each report updates the one control it changes.
LRESULT CPublishDlg::OnPercent(WPARAM percent, LPARAM) {
  if (m_wndProgress.GetSafeHwnd()) m_wndProgress.SetPos(static_cast<int>(percent));
  return 1;
}

LRESULT CPublishDlg::OnLine1(WPARAM, LPARAM text) {
  m_strLine1 = takeText(text);
  SetDlgItemText(IDC_LINE1, m_strLine1);
  return 1;
}

LRESULT CPublishDlg::OnLine2(WPARAM, LPARAM text) {
  m_strLine2 = takeText(text);
  SetDlgItemText(IDC_LINE2, m_strLine2);
  return 1;
}

void CPublishDlg::WaitForWorker() {
  if (!m_pWorker) return;
  if (!m_bWorkerDone) {
    m_bCancel = 1;
    if (m_pRequest) m_pRequest->bCancel = 1;
  }
  // The worker may still report to this thread: its messages are taken until it has ended.
  while (!m_bWorkerDone) {
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
    ::Sleep(5);
  }
  ::WaitForSingleObject(m_pWorker->m_hThread, INFINITE);
  delete m_pWorker;
  m_pWorker = nullptr;
}

// ---- the worker ----

UINT CPublishDlg::workerThread(void* parameter) {
  auto* dialog = static_cast<CPublishDlg*>(parameter);
  const bool com = SUCCEEDED(CoInitialize(nullptr));
  if (UploadWorker(dialog) == 0) dialog->m_pRequest->bResult = 0;
  if (com) CoUninitialize();
  const HWND window = dialog->GetSafeHwnd();
  dialog->m_bWorkerDone = true;
  // From here on the dialog may go at any time: only its window handle is used.
  if (window) ::PostMessage(window, WM_COMMAND, ID_END_DIALOG, 0);
  return 0;
}

bool CPublishDlg::cancelled() const { return m_bCancel || m_pRequest->bCancel; }

// The reports are posted, in order, so that the upload never waits for the dialog's thread to be scheduled; the
// dialog frees each text, and a window that is gone leaves the text to this side.
void CPublishDlg::postText(UINT message, const CString& text) {
  const LPARAM copy = reinterpret_cast<LPARAM>(bstr(text).Detach());
  if (!::PostMessage(GetSafeHwnd(), message, 0, copy)) SysFreeString(reinterpret_cast<BSTR>(copy));
}

void CPublishDlg::setLine1(const CString& text) { postText(WM_PUBLISH_LINE1, text); }

void CPublishDlg::setLine2(const CString& text) {
  // Each file's first attempt says the same: the dialog is only woken for a change.
  if (m_bLine2Sent && text == m_strLine2Sent) return;
  m_bLine2Sent = true;
  m_strLine2Sent = text;
  postText(WM_PUBLISH_LINE2, text);
}

void CPublishDlg::reportProgress() {
  if (!m_pProgress) return;
  const int percent = static_cast<int>(m_pProgress->getCurrentGlobalPercentage());
  if (percent == m_nLastPercent) return;
  m_nLastPercent = percent;
  ::PostMessage(GetSafeHwnd(), WM_PUBLISH_PERCENT, static_cast<WPARAM>(percent), 0);
}

CString CPublishDlg::errorText() {
  ISimplePublisher* publisher = m_pRequest->pPublisher;
  CString text;
  LONG own = 0, code = 0;
  if (publisher && publisher->get_IsTomeloCode(&own) == S_OK && own && publisher->get_LastErrorCode(&code) == S_OK) {
    UINT id = 0;
    if (TWebPublisherHelpers::getStringResIdFromTomeloErrorCode(static_cast<DWORD>(code), id) == S_OK && id)
      text.LoadString(id);
  } else if (publisher) {
    CComBSTR last;
    if (publisher->get_LastErrorString(&last) == S_OK) text = textOf(last);
  }
  if (text.IsEmpty()) text = loaded(IDS_NO_ERROR_TEXT);
  return text;
}

CString CPublishDlg::SiteUrl() {
  ISimplePublisher* publisher = m_pRequest->pPublisher;
  LONG count = 0;
  if (!publisher || publisher->get_NbSites(&count) != S_OK) return "";
  for (LONG i = 0; i < count; ++i) {
    CComBSTR name;
    if (publisher->get_SiteNames(i, &name) != S_OK || textOf(name).CompareNoCase(m_pRequest->strSiteName) != 0)
      continue;
    CComBSTR url;
    CString text = publisher->get_SiteURLs(i, &url) == S_OK ? textOf(url) : CString();
    if (!text.IsEmpty() && !endsWithSeparator(text)) text += "/";
    return text;
  }
  return "";
}

// The site path is folder names typed by the user: taken apart at either separator, empty parts dropped, and put
// below the site's URL as names (the publisher percent-encodes each name of an address below the site's URL).
CString CPublishDlg::TargetBaseUrl(const CString& siteUrl, const CString& sitePath) {
  CString base = siteUrl;
  if (sitePath.IsEmpty()) return base;
  if (!base.IsEmpty() && !endsWithSeparator(base)) base += "/";
  std::string part;
  const std::string path = static_cast<LPCSTR>(sitePath);
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/' && path[i] != '\\') {
      part += path[i];
      continue;
    }
    if (!part.empty()) base += (part + "/").c_str();
    part.clear();
  }
  return base;
}

bool CPublishDlg::ListFolder(const CString& folder, const CString& base, std::vector<Entry>& entries) {
  entries.clear();
  std::string root = static_cast<LPCSTR>(folder);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (root.empty() || !isFolderPath(root)) return false;
  std::string prefix = static_cast<LPCSTR>(base);
  if (!prefix.empty() && prefix.back() != '/' && prefix.back() != '\\') prefix += '/';
  for (char& c : prefix)
    if (c == '\\') c = '/';
  if (walk(root, "", prefix, entries)) return true;
  entries.clear();
  return false;
}

bool CPublishDlg::connect() {
  LONG code = 0;
  if (m_pRequest->pPublisher && m_pRequest->pPublisher->ConnectSite(bstr(m_pRequest->strSiteName), &code) == S_OK)
    return true;
  m_pRequest->setMessage(errorText());
  return false;
}

int CPublishDlg::postEntry(const Entry& entry) {
  ISimplePublisher* publisher = m_pRequest->pPublisher;
  const CString posting = loaded(IDS_POSTING);
  for (int attempt = 1; attempt <= ATTEMPT_COUNT; ++attempt) {
    if (cancelled()) return -1;
    if (attempt == 1) {
      setLine2(posting);
    } else {
      CString line;
      line.FormatMessage(IDS_ATTEMPT, static_cast<LPCSTR>(posting), attempt, static_cast<int>(ATTEMPT_COUNT));
      setLine2(line);
    }
    LONG code = 0;
    if (publisher->PostFile(bstr(entry.path), bstr(entry.url), &code) == S_OK) return 1;
    LONG last = 0;
    publisher->get_LastErrorCode(&last);
    if (last != kPublishSiteDisconnected) continue;
    // The next attempt, or the next entry after the last attempt, needs the site again.
    setLine2(loaded(IDS_RECONNECTING));
    if (!connect()) return -1;
  }
  return 0;
}

int CPublishDlg::runPasses(std::vector<Entry>& entries) {
  ISimplePublisher* publisher = m_pRequest->pPublisher;
  for (;;) {
    if (cancelled()) return 0;
    setLine2(loaded(IDS_CONNECTING));
    if (!connect()) return 0;
    std::vector<Entry> failed;
    bool asked = false;
    int outcome = 1;
    const size_t count = entries.size();
    for (size_t k = 0; k < count && outcome; ++k) {
      const Entry& entry = entries[k];
      if (cancelled()) {
        outcome = 0;
        break;
      }
      CString line;
      line.FormatMessage(IDS_POSTING_FILE, static_cast<LPCSTR>(entryName(entry.path)), static_cast<LPCSTR>(entry.url));
      setLine1(line);
      m_pProgress->setCurrentPercentageForPhase(1, static_cast<float>(k + 1) / static_cast<float>(count));
      reportProgress();
      const int posted = postEntry(entry);
      if (posted < 0) {
        outcome = 0;
        break;
      }
      if (posted) continue;
      failed.push_back(entry);
      if (asked || failed.size() <= FAILURE_LIMIT) continue;
      asked = true;
      CString question;
      question.FormatMessage(IDS_TOO_MANY_FAILED, static_cast<int>(FAILURE_LIMIT));
      if (!askYesNo(question)) {
        m_pRequest->setMessage(loaded(IDS_CANCELLED));
        outcome = 0;
      }
    }
    setLine2(loaded(IDS_DISCONNECTING));
    LONG ignored = 0;
    publisher->DisconnectSite(&ignored);
    if (!outcome) return 0;
    entries.swap(failed);
    if (entries.empty()) {
      m_pRequest->bResult = 1;
      return 1;
    }
    CString question;
    question.FormatMessage(entries.size() == 1 ? IDS_ONE_FAILED : IDS_SEVERAL_FAILED, static_cast<int>(entries.size()));
    if (!askYesNo(question)) return 1;
  }
}

UINT CPublishDlg::UploadWorker(CPublishDlg* dialog) {
  TPublishRequest* request = dialog->m_pRequest;
  dialog->setLine1(loaded(IDS_STARTING));
  if (dialog->cancelled() || !request->pPublisher) return 0;
  const CString base = TargetBaseUrl(dialog->SiteUrl(), request->strSitePath);
  if (dialog->cancelled()) return 0;
  std::vector<Entry> entries;
  if (!ListFolder(request->strLocalFolder, base, entries)) return 0;
  if (dialog->cancelled()) return 0;
  dialog->m_pProgress = new TProgressHelper;
  dialog->m_pProgress->setPhaseCount(1);
  dialog->m_pProgress->setTotalPercentageForPhase(1, 100);
  dialog->m_pProgress->setCurrentPercentageForPhase(1, 0);
  dialog->reportProgress();
  dialog->setLine2("");
  if (!dialog->runPasses(entries)) return 0;
  dialog->m_pProgress->setCurrentPercentageForPhase(1, 1);
  dialog->reportProgress();
  dialog->setLine2("");
  dialog->setLine1(loaded(IDS_DONE));
  delete dialog->m_pProgress;
  dialog->m_pProgress = nullptr;
  return 1;
}
