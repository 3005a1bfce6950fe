// Property sheets and pages (tabbed and wizard), form views, and the file and folder dialogs of the class library.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Platform/Gui/CommonDialogs.h"
#include "Platform/Gui/PrintDialog.h"
#include "Platform/MfcWin/AfxCmn.h"
#include "Platform/MfcWin/AfxDialog.h"

#define PSH_DEFAULT 0x00000000
#define PSH_PROPTITLE 0x00000001
#define PSH_USEHICON 0x00000002
#define PSH_PROPSHEETPAGE 0x00000008
#define PSH_WIZARDHASFINISH 0x00000010
#define PSH_WIZARD 0x00000020
#define PSH_NOAPPLYNOW 0x00000080
#define PSH_USECALLBACK 0x00000100
#define PSH_HASHELP 0x00000200
#define PSH_MODELESS 0x00000400
#define PSH_WIZARD97 0x01000000
#define PSP_DEFAULT 0x00000000
#define PSP_DLGINDIRECT 0x00000001
#define PSP_USETITLE 0x00000008
#define PSP_HASHELP 0x00000020
#define PSWIZB_BACK 0x00000001
#define PSWIZB_NEXT 0x00000002
#define PSWIZB_FINISH 0x00000004
#define PSWIZB_DISABLEDFINISH 0x00000008
#define PSBTN_BACK 0
#define PSBTN_NEXT 1
#define PSBTN_FINISH 2
#define PSBTN_OK 3
#define PSBTN_APPLYNOW 4
#define PSBTN_CANCEL 5
#define PSBTN_HELP 6
#define ID_APPLY_NOW 0x3021
#define ID_WIZBACK 0x3023
#define ID_WIZNEXT 0x3024
#define ID_WIZFINISH 0x3025
#define AFX_IDC_TAB_CONTROL 0x3020
#define IDHELP 9

class CPropertySheet;

namespace tomelo::mfc {
// A copy of a dialog template of the resources made a child (DS_CONTROL) with `keepStyle`; empty when not found.
std::vector<BYTE> childTemplate(LPCSTR name, DWORD keepStyle, HINSTANCE* module);
}  // namespace tomelo::mfc

struct PROPSHEETPAGEA {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  LPCSTR pszTemplate;  // or the template itself with PSP_DLGINDIRECT
  HICON hIcon;
  LPCSTR pszTitle;
  DLGPROC pfnDlgProc;
  LPARAM lParam;
};
typedef PROPSHEETPAGEA PROPSHEETPAGE;

struct PROPSHEETHEADERA {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  HICON hIcon;
  LPCSTR pszCaption;
  UINT nPages;
  UINT nStartPage;
  const PROPSHEETPAGEA* ppsp;
};
typedef PROPSHEETHEADERA PROPSHEETHEADER;

// A page: a child dialog of its sheet, made when the sheet first shows it.
class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)
  DECLARE_MESSAGE_MAP()
 public:
  CPropertyPage();
  explicit CPropertyPage(UINT templateId, UINT captionId = 0);
  explicit CPropertyPage(LPCSTR templateName, UINT captionId = 0);
  ~CPropertyPage() override;

  // The sheet's calls: activation and leaving, the wizard's buttons, OK, Apply and Cancel.
  virtual BOOL OnSetActive();
  virtual BOOL OnKillActive();
  // 0: the next (previous) page in order; -1: stay; otherwise the template id of the page to show.
  virtual LRESULT OnWizardBack() { return 0; }
  virtual LRESULT OnWizardNext() { return 0; }
  virtual BOOL OnWizardFinish() { return TRUE; }
  virtual BOOL OnApply();
  virtual void OnReset() {}
  virtual BOOL OnQueryCancel() { return TRUE; }
  void OnOK() override;
  void OnCancel() override;
  void SetModified(BOOL changed = TRUE);
  void CancelToClose();
  // The template id that names the page in a wizard's navigation (0 for a template named by text).
  UINT GetTemplateId() const;

  PROPSHEETPAGE m_psp{};
  CString m_strCaption;
  BOOL m_bFirstSetActive = TRUE;
  CPropertySheet* m_pSheet = nullptr;

 protected:
  BOOL m_bModified = FALSE;
};

class CPropertySheet : public CWnd {
  DECLARE_DYNAMIC(CPropertySheet)
  DECLARE_MESSAGE_MAP()
 public:
  CPropertySheet();
  explicit CPropertySheet(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0);
  explicit CPropertySheet(LPCSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);
  ~CPropertySheet() override;

  void AddPage(CPropertyPage* page);
  void RemovePage(CPropertyPage* page);
  void RemovePage(int index);
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  CPropertyPage* GetPage(int index) const;
  int GetPageIndex(CPropertyPage* page) const;
  CPropertyPage* GetActivePage() const { return GetPage(m_nActive); }
  int GetActiveIndex() const { return m_nActive; }
  BOOL SetActivePage(int index);
  BOOL SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }
  void SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }
  BOOL IsWizard() const { return (m_psh.dwFlags & (PSH_WIZARD | PSH_WIZARD97)) != 0; }
  void SetWizardButtons(DWORD flags);
  void SetFinishText(LPCSTR text);
  void SetTitle(LPCSTR title, UINT style = 0);
  CTabCtrl* GetTabControl() const;
  // Presses a button after the current message, as the user would.
  BOOL PressButton(int button);
  void EndDialog(int result);

  // Modal: the result is ID_WIZFINISH for a finished wizard, IDOK for a tabbed sheet's OK, IDCANCEL otherwise.
  virtual INT_PTR DoModal();
  BOOL Create(CWnd* parent = nullptr, DWORD style = static_cast<DWORD>(-1), DWORD exStyle = 0);
  virtual BOOL OnInitDialog();
  BOOL PreTranslateMessage(MSG* msg) override;

  LRESULT HandleInitDialog(WPARAM, LPARAM);
  void OnBack() { Navigate(-1); }
  void OnNext() { Navigate(+1); }
  void OnFinishButton();
  void OnOKButton();
  void OnCancelButton();
  void OnApplyButton();
  void OnHelpButton();
  void OnTabChanging(NMHDR*, LRESULT* result);
  void OnTabChanged(NMHDR*, LRESULT* result);
  void OnClose();

  PROPSHEETHEADER m_psh{};
  CString m_strCaption;
  CWnd* m_pParentWnd = nullptr;
  BOOL m_bModeless = FALSE;

 protected:
  // Shows the page at `index` (made on first show); the page may refuse activation, and then
  // the pages beyond it in `direction` are tried.
  BOOL ShowPage(int index, int direction);
  void Navigate(int direction);
  void FocusActivePage();
  void LayOut();
  const void* BuildTemplate();
  RECT PageRect() const;

  std::vector<CPropertyPage*> m_pages;
  int m_nActive = -1;
  int m_nStart = 0;
  CTabCtrl m_tab;
  std::vector<WORD> m_template;
  std::unique_ptr<tomelo::gui::DialogTemplateBuilder> m_builder;
  SIZE m_pageUnits{212, 140};
};

// A view laid out by a dialog template, with the data exchange of a dialog.
class CFormView : public CScrollView {
  DECLARE_DYNAMIC(CFormView)
 public:
  explicit CFormView(UINT templateId);
  explicit CFormView(LPCSTR templateName);
  BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr) override;
  void OnInitialUpdate() override;
  void OnDraw(CDC*) override {}
  BOOL PreTranslateMessage(MSG* msg) override;
  LPCSTR m_lpszTemplateName = nullptr;
};

// The open and save dialogs of our own (folder list, file list, name, type filter), with the
// class library's members; headless, a run nobody drives answers Cancel.
class CFileDialog : public CDialog {
  DECLARE_DYNAMIC(CFileDialog)
 public:
  CFileDialog(BOOL openFileDialog, LPCSTR defaultExt = nullptr, LPCSTR fileName = nullptr,
              DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr, CWnd* parent = nullptr);
  INT_PTR DoModal() override;
  CString GetPathName() const;
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;
  CString GetFolderPath() const;
  BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }
  POSITION GetStartPosition() const;
  CString GetNextPathName(POSITION& position) const;
  // While the dialog runs: the texts of its controls.
  void SetControlText(int id, LPCSTR text);
  void HideControl(int id);
  virtual void OnInitDone() {}
  virtual BOOL OnFileNameOK() { return FALSE; }
  virtual void OnFolderChange() {}
  virtual void OnTypeChange() {}

  OPENFILENAME m_ofn{};
  BOOL m_bOpenFileDialog;

 protected:
  CString m_strFilter;
  std::string m_filterBlock;
  char m_szFileName[4096] = {};
  char m_szFileTitle[512] = {};
  friend UINT_PTR CALLBACK fileDialogHook(HWND, UINT, WPARAM, LPARAM);
};

// The print dialog over the platform's (PrintDlg): a PDF file or a printer of the print system, the choice the
// process's destination. The printer DC it makes knows where its documents go: StartDoc needs no output.
class CPrintDialog : public CDialog {
  DECLARE_DYNAMIC(CPrintDialog)
 public:
  explicit CPrintDialog(BOOL printSetupOnly, DWORD flags = 0, CWnd* parent = nullptr);
  ~CPrintDialog() override;
  // Asks; IDOK with the printer DC made (PD_RETURNDC) or the choice kept, IDCANCEL when declined.
  INT_PTR DoModal() override;
  // The destination's printer DC without asking, as a default printer's.
  BOOL GetDefaults();
  // The title the dialog proposes a file name from ("Document" without one).
  void SetDocumentTitle(LPCSTR title);
  // A file of our own for the DC made without asking, in place of the destination (a preview's).
  void SetOutput(LPCSTR path) { m_output = path ? path : ""; }
  // The file the DC writes (a printer's: a temporary one, gone once its documents are handed on).
  CString GetOutput() const;
  // The DC of the choice (DoModal or GetDefaults), else one made now onto the output or the destination;
  // owned by the dialog; null when none can be made.
  HDC CreatePrinterDC();
  HDC GetPrinterDC() const { return m_pd.hDC; }

  PRINTDLG m_pd{};

 private:
  void releaseDc();
  std::string m_title;
  std::string m_output;
};
