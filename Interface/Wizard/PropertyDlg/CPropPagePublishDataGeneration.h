// CPropPagePublishDataGeneration: makes, once, the zipped Web book of the books to publish in a new numbered work
// folder and unpacks it beside the zip, with the sheet frozen and a progress bar shown meanwhile.
#pragma once
#include "Interface/Wizard/CPropPageIndirect.h"
#include "Interface/Wizard/PropertyDlg/TFrozenSheet.h"
#include "Platform/MfcWin/AfxCmn.h"

class TProgressHelper;

class TLGUI_API CPropPagePublishDataGeneration : public CPropPageIndirect {
  DECLARE_DYNAMIC(CPropPagePublishDataGeneration)
  DECLARE_MESSAGE_MAP()
 public:
  enum { IDD = 184 };
  enum { IDC_STATUS = 1173, IDC_PROGRESS = 1174 };
  // The page's two commands: make the Web book, and the making is over.
  enum { ID_GENERATE = 3234, ID_GENERATION_OVER = 3235 };
  // The box of a Web book that could not be made.
  enum { IDM_NOT_MADE = 1156 };
  // The share of the bar of the export and of the unpacking.
  enum { EXPORT_WEIGHT = 80, UNZIP_WEIGHT = 20 };

  explicit CPropPagePublishDataGeneration(CPropSheetTavu* sheet);
  ~CPropPagePublishDataGeneration() override;

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  LRESULT OnWizardBack() override;
  void DoDataExchange(CDataExchange* dx) override;

  // The exporter's reports: the pending messages dispatched first, then the status line or the bar's first phase.
  static int ExportCallback(int kind, int a, int b, const char* text, int extra, void* userData);
  // The first numbered sub-folder of the temporary folder that does not exist yet, made; empty when none could be.
  static CString MakeWorkFolder();

  // Makes the Web book unless it exists; true when it exists afterwards.
  bool Generate();
  void OnGenerate();
  void OnGenerationOver();

  CString m_strStatus;
  CProgressCtrl m_wndProgress;
  TProgressHelper* m_pProgressHelper = nullptr;
  int m_nLastPercentage = -1;
  short m_nLower = 0, m_nUpper = 100, m_nStep = 1;
  double m_dPosition = 0;

 private:
  // The bar's global percentage, shown when it changed.
  void report();
  void exportProgressStep();
  bool unzip(const CString& zip, const CString& folder);
  static int unzipPercent(LONG_PTR reserved, int percent, void* data);

  TFrozenSheet m_frozen;
  bool m_bGenerated = false;
};
