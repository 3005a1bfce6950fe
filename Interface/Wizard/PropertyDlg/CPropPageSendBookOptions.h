// CPropPageSendBookOptions: the send wizard's options: whether the mail lists the books' contents and, for a Web
// book, its preview: the books exported once into a private temporary folder, unpacked and shown in a window.
#pragma once
#include "Interface/Wizard/CPropPageIndirect.h"
#include "Platform/MfcWin/AfxCmn.h"

class TWebBookPreview;

class TLGUI_API CPropPageSendBookOptions : public CPropPageIndirect {
  DECLARE_DYNAMIC(CPropPageSendBookOptions)
  DECLARE_MESSAGE_MAP()
 public:
  enum { IDD = 150, IDC_SEND_OPTION = 1157, IDC_PREVIEW = 1158, IDC_PREVIEW_NOTE = 1159, IDC_STATUS = 1160,
         IDC_PROGRESS = 1161, IDC_PREVIEW_TEXT = 1183 };
  // The preview's commands and the messages of its export's reports.
  enum {
    ID_MAKE_PREVIEW = 2234,
    ID_PREVIEW_DONE = 2235,
    WM_PREVIEW_STATUS = 2236,
    WM_PREVIEW_RANGE = 2238,
    WM_PREVIEW_STEP = 2239,
    WM_PREVIEW_STEPIT = 2240,
    WM_PREVIEW_POS = 2241,
    WM_PREVIEW_DELTA = 2242,
    WM_PREVIEW_PULSE = 2243,
    WM_PREVIEW_BEGIN = 2244,
    WM_PREVIEW_END = 2246
  };
  enum { IDS_SUMMARY = 51, IDS_STEP = 526, IDS_START_PAGE = 10503 };
  // The sheet's buttons whose states the preview keeps while it is made.
  enum { ID_SHEET_BACK = 12323, ID_SHEET_NEXT = 12324, ID_SHEET_FINISH = 12325 };
  static const RECT kPreviewRect;
  static const char kPreviewTitle[];

  explicit CPropPageSendBookOptions(CPropSheetTavu* sheet, UINT templateId = IDD);
  ~CPropPageSendBookOptions() override;

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;
  LRESULT OnWizardNext() override;
  void DoDataExchange(CDataExchange* dx) override;
  void ApplyDefaults() override;
  void StoreData() override;
  void AppendSummary(CString& summary) override;
  bool AppendStepLine(int& number, CString& list) override;

  // The preview export's progress callback: the thread's messages dispatched, then the report sent to the page.
  static int ProgressCallback(unsigned kind, int a, int b, const char* text, const char* extra, void* userData);
  // The message of a report kind; 0 for kinds that only answer (2, 5) and for unknown kinds.
  static UINT MessageOfKind(unsigned kind);

  CButton m_btnSendOption;
  CString m_strStatus;
  CProgressCtrl m_wndProgress;
  BOOL m_abButtonStates[4] = {};
  TWebBookPreview* m_pPreview = nullptr;

 protected:
  void OnSendOption();
  void OnPreview();
  void OnMakePreview();
  void OnPreviewDone();
  void OnDestroy();
  LRESULT OnStatus(WPARAM, LPARAM text);
  LRESULT OnRange(WPARAM a, LPARAM b);
  LRESULT OnStep(WPARAM a, LPARAM);
  LRESULT OnStepIt(WPARAM, LPARAM);
  LRESULT OnPos(WPARAM a, LPARAM);
  LRESULT OnDelta(WPARAM a, LPARAM);
  LRESULT OnPulse(WPARAM, LPARAM);
  LRESULT OnBegin(WPARAM, LPARAM);
  LRESULT OnEnd(WPARAM, LPARAM);

 private:
  // The Web book exported once into a new temporary folder and unpacked there; m_strTempFolder names its zip.
  bool exportPreview();
  void showPreview();
  void deletePreview();
  void showStatus();
  static const int kSheetButtons[4];
};
