// A view's printing: the print dialog over the platform's, the class library's page loop onto the DC it makes, and the preview opened in the desktop's viewer.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "Platform/MfcWin/AfxDlgs.h"
#include "Platform/MfcWin/AfxWin.h"
#include "Platform/Win32/ShellExecute.h"
#include "Platform/Win32/ShellFolders.h"
#include "Platform/Win32/Threads.h"

IMPLEMENT_DYNAMIC(CPrintDialog, CDialog)

namespace {

constexpr UINT kOpenPageRange = 0xFFFF;

// A document title as a file name: no folder separators, never empty.
std::string fileNameOf(const CString& title) {
  std::string name = title.IsEmpty() ? "Document" : static_cast<LPCSTR>(title);
  for (char& c : name)
    if (c == '/') c = '-';
  return name + ".pdf";
}

// A new file in the private temporary folder for each preview, so that a viewer still showing
// the last one keeps it.
std::string previewFile(const CString& title) {
  static std::atomic<int> count{0};
  std::string folder;
  if (!tomelo::win32::PrivateTempFolder(&folder)) return {};
  return folder + "/Preview " + std::to_string(getpid()) + "-" + std::to_string(++count) + " " + fileNameOf(title);
}

}  // namespace

// ---- print dialog ----

CPrintDialog::CPrintDialog(BOOL, DWORD flags, CWnd* parent) {
  m_pParentWnd = parent;
  m_pd.lStructSize = sizeof m_pd;
  m_pd.Flags = flags;
  m_pd.nFromPage = m_pd.nMinPage = 1;
  m_pd.nToPage = m_pd.nMaxPage = 0xFFFF;
  m_pd.nCopies = 1;
}

CPrintDialog::~CPrintDialog() { releaseDc(); }

void CPrintDialog::releaseDc() {
  if (m_pd.hDC) ::DeleteDC(m_pd.hDC);
  m_pd.hDC = nullptr;
}

void CPrintDialog::SetDocumentTitle(LPCSTR title) { m_title = title ? title : ""; }

INT_PTR CPrintDialog::DoModal() {
  releaseDc();
  m_pd.hwndOwner = m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : nullptr;
  m_pd.lCustData = m_title.empty() ? 0 : reinterpret_cast<LPARAM>(m_title.c_str());
  m_pd.Flags &= ~DWORD(PD_RETURNDEFAULT);
  return ::PrintDlg(&m_pd) ? IDOK : IDCANCEL;
}

BOOL CPrintDialog::GetDefaults() {
  releaseDc();
  m_pd.lCustData = m_title.empty() ? 0 : reinterpret_cast<LPARAM>(m_title.c_str());
  m_pd.Flags |= PD_RETURNDEFAULT | PD_RETURNDC;
  const BOOL ok = ::PrintDlg(&m_pd);
  m_pd.Flags &= ~DWORD(PD_RETURNDEFAULT);
  return ok;
}

CString CPrintDialog::GetOutput() const { return tomelo::gui::PrintOutputOf(m_pd.hDC).c_str(); }

HDC CPrintDialog::CreatePrinterDC() {
  if (m_pd.hDC) return m_pd.hDC;
  if (m_output.empty()) return GetDefaults() ? m_pd.hDC : nullptr;
  m_pd.hDC = ::CreateDC(nullptr, "PDF", m_output.c_str(), nullptr);
  return m_pd.hDC;
}

// ---- the view's printing ----

BOOL CView::OnPreparePrinting(CPrintInfo* info) { return DoPreparePrinting(info); }
void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}
void CView::OnPrint(CDC* dc, CPrintInfo*) { OnDraw(dc); }
void CView::OnEndPrinting(CDC*, CPrintInfo*) {}

BOOL CView::DoPreparePrinting(CPrintInfo* info) {
  auto* dialog = info ? static_cast<CPrintDialog*>(info->m_pPD) : nullptr;
  if (!dialog) return FALSE;
  dialog->m_pd.Flags |= PD_RETURNDC;
  if (!info->m_bPreview && !info->m_bDirect && dialog->DoModal() != IDOK) return FALSE;
  return dialog->CreatePrinterDC() != nullptr;
}

bool CView::runPrintJob(CPrintInfo& info, CString& pdf) {
  const CString title = m_pDocument ? m_pDocument->GetTitle() : CString();
  CPrintDialog dialog(FALSE, 0, this);
  dialog.SetDocumentTitle(title.IsEmpty() ? "Document" : static_cast<LPCSTR>(title));
  if (info.m_bPreview) dialog.SetOutput(previewFile(title).c_str());
  info.m_pPD = &dialog;
  const bool prepared = OnPreparePrinting(&info) && dialog.GetPrinterDC();
  info.m_pPD = nullptr;
  if (!prepared) return false;
  pdf = dialog.GetOutput();

  CDC dc;
  dc.Attach(dialog.GetPrinterDC());
  dc.m_bPrinting = TRUE;
  OnBeginPrinting(&dc, &info);
  DOCINFO document{};
  document.cbSize = sizeof document;
  document.lpszDocName = title;
  bool ok = ::StartDoc(dc.m_hDC, &document) > 0;
  const UINT last = info.GetToPage() < info.GetMaxPage() ? info.GetToPage() : info.GetMaxPage();
  for (UINT page = info.GetFromPage() > info.GetMinPage() ? info.GetFromPage() : info.GetMinPage();
       ok && page <= last; ++page) {
    info.m_nCurPage = page;
    // Where the page count is not known, the first page is the document; OnPrepareDC may end it sooner.
    info.m_bContinuePrinting = info.GetMaxPage() != kOpenPageRange || page == 1;
    OnPrepareDC(&dc, &info);
    if (!info.m_bContinuePrinting) break;
    info.m_rectDraw.SetRect(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
    ok = ::StartPage(dc.m_hDC) > 0;
    if (!ok) break;
    OnPrint(&dc, &info);
    ok = ::EndPage(dc.m_hDC) > 0;
  }
  OnEndPrinting(&dc, &info);
  ok = ok ? ::EndDoc(dc.m_hDC) > 0 : (::AbortDoc(dc.m_hDC), false);
  dc.Detach();
  return ok;
}

void CView::OnFilePrint() {
  CPrintInfo info;
  CString pdf;
  runPrintJob(info, pdf);
}

namespace {

// How long the desktop's opener may take to say that no program shows the file; a viewer it started keeps it
// running, or it ends with success.
constexpr auto kOpenerAnswer = std::chrono::milliseconds(3000);

// False when the desktop's opener could not start or ended with a failure (no program for PDF files).
bool openedByDesktop(HWND owner, const CString& file) {
  SHELLEXECUTEINFOA run{};
  run.cbSize = sizeof run;
  run.fMask = SEE_MASK_NOCLOSEPROCESS;
  run.hwnd = owner;
  run.lpVerb = "open";
  run.lpFile = file;
  run.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExA(&run)) return false;
  if (!run.hProcess) return true;  // a test's launcher
  DWORD code = STILL_ACTIVE;
  for (auto start = std::chrono::steady_clock::now();
       GetExitCodeProcess(run.hProcess, &code) && code == STILL_ACTIVE &&
       std::chrono::steady_clock::now() - start < kOpenerAnswer;)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  CloseHandle(run.hProcess);
  return code == STILL_ACTIVE || code == 0;
}

}  // namespace

void CView::OnFilePrintPreview() {
  CPrintInfo info;
  info.m_bPreview = TRUE;
  CString pdf;
  if (!runPrintJob(info, pdf) || openedByDesktop(m_hWnd, pdf)) return;
  const CString text = "No program on this computer shows PDF files, so the preview cannot be shown. It was saved as \"" +
                       pdf + "\".";
  ::MessageBox(m_hWnd, text, "Print preview", MB_OK | MB_ICONINFORMATION);
}
