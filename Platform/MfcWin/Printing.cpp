// A view's printing: the print dialog choosing the PDF file, the class library's page loop onto it, and the preview opened in the desktop's viewer.
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "Platform/MfcWin/AfxDlgs.h"
#include "Platform/MfcWin/AfxWin.h"
#include "Platform/Win32/ShellExecute.h"
#include "Platform/Win32/ShellFolders.h"

IMPLEMENT_DYNAMIC(CPrintDialog, CFileDialog)

namespace {

constexpr UINT kOpenPageRange = 0xFFFF;

// A document title as a file name: no folder separators, never empty.
std::string fileNameOf(const CString& title) {
  std::string name = title.IsEmpty() ? "Document" : static_cast<LPCSTR>(title);
  for (char& c : name)
    if (c == '/') c = '-';
  return name + ".pdf";
}

std::string printFolder() {
  std::string folder;
  if (!tomelo::win32::SpecialFolderPath(CSIDL_PERSONAL, &folder) || folder.empty()) folder = ".";
  return folder;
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

CPrintDialog::CPrintDialog(BOOL, DWORD flags, CWnd* parent)
    : CFileDialog(FALSE, "pdf", nullptr, flags | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST,
                  "PDF documents (*.pdf)|*.pdf||", parent) {}

CPrintDialog::~CPrintDialog() {
  if (m_hPrinterDC) ::DeleteDC(m_hPrinterDC);
}

void CPrintDialog::SetOutput(LPCSTR path) {
  m_szFileName[0] = '\0';
  if (path) strncpy(m_szFileName, path, sizeof m_szFileName - 1);
}

HDC CPrintDialog::CreatePrinterDC() {
  if (m_hPrinterDC) ::DeleteDC(m_hPrinterDC);
  const CString output = GetOutput();
  m_hPrinterDC = output.IsEmpty() ? nullptr : ::CreateDC(nullptr, "PDF", output, nullptr);
  return m_hPrinterDC;
}

// ---- the view's printing ----

BOOL CView::OnPreparePrinting(CPrintInfo* info) { return DoPreparePrinting(info); }
void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}
void CView::OnPrint(CDC* dc, CPrintInfo*) { OnDraw(dc); }
void CView::OnEndPrinting(CDC*, CPrintInfo*) {}

BOOL CView::DoPreparePrinting(CPrintInfo* info) {
  auto* dialog = info ? static_cast<CPrintDialog*>(info->m_pPD) : nullptr;
  if (!dialog) return FALSE;
  if (!info->m_bPreview && !info->m_bDirect && dialog->DoModal() != IDOK) return FALSE;
  return dialog->CreatePrinterDC() != nullptr;
}

bool CView::runPrintJob(CPrintInfo& info, CString& pdf) {
  const CString title = m_pDocument ? m_pDocument->GetTitle() : CString();
  CPrintDialog dialog(FALSE, 0, this);
  dialog.SetOutput(info.m_bPreview ? previewFile(title).c_str() : (printFolder() + "/" + fileNameOf(title)).c_str());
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

void CView::OnFilePrintPreview() {
  CPrintInfo info;
  info.m_bPreview = TRUE;
  CString pdf;
  if (runPrintJob(info, pdf)) ShellExecute(m_hWnd, "open", pdf, nullptr, nullptr, SW_SHOWNORMAL);
}
