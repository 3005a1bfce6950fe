// CPropPageExportFormatInfo: the export's form (book archive or Web book) and its options: whether the pages'
// contents go along, with their highlights, and the stickers. Every click writes the sheet at once.
#pragma once
#include "Interface/Wizard/CPropPageIndirect.h"
#include "Platform/MfcWin/AfxCmn.h"

class TLGUI_API CPropPageExportFormatInfo : public CPropPageIndirect {
  DECLARE_DYNAMIC(CPropPageExportFormatInfo)
  DECLARE_MESSAGE_MAP()
 public:
  enum { IDD = 179 };
  enum { IDC_WEB_BOOK = 1148, IDC_ARCHIVE = 1149, IDC_CONTENTS = 1152, IDC_NO_CONTENTS = 1154, IDC_STICKERS = 1155,
         IDC_HIGHLIGHTS = 1156 };
  // The summary's heading and lines (form, the contents question, stickers, highlights), their answers, the step.
  enum { IDS_SUMMARY_TITLE = 59, IDS_SUMMARY_FORMAT = 43, IDS_ARCHIVE = 44, IDS_WEB_BOOK = 45, IDS_SUMMARY_CONTENTS = 47,
         IDS_SUMMARY_STICKERS = 58, IDS_SUMMARY_HIGHLIGHTS = 48, IDS_YES = 71, IDS_NO = 72, IDS_STEP = 535 };

  explicit CPropPageExportFormatInfo(CPropSheetTavu* sheet, UINT templateId = IDD);

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  void DoDataExchange(CDataExchange* dx) override;
  void ApplyDefaults() override;
  void StoreData() override;
  void AppendSummary(CString& summary) override;
  bool AppendStepLine(int& number, CString& list) override;

  // The controls as the sheet's format and options have them.
  void Refresh();
  void OnArchive();
  void OnWebBook();
  void OnContents();
  void OnNoContents();
  void OnStickers();
  void OnHighlights();

  CButton m_btnArchive;
  CButton m_btnWebBook;
  CButton m_btnContents;
  CButton m_btnNoContents;
  CButton m_btnStickers;
  CButton m_btnHighlights;

 private:
  void setBit(int bit, bool on);
};
