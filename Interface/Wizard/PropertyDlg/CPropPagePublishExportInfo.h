// CPropPagePublishExportInfo: what the published Web book carries of the pages' annotations.
#pragma once
#include "Interface/Wizard/CPropPageIndirect.h"

class TLGUI_API CPropPagePublishExportInfo : public CPropPageIndirect {
  DECLARE_DYNAMIC(CPropPagePublishExportInfo)
  DECLARE_MESSAGE_MAP()
 public:
  enum { IDD = 169 };
  enum { IDC_STICKERS = 1162, IDC_HIGHLIGHTS = 1163 };
  // The options' bits: always set when stored, stickers, highlights; and their default.
  enum { OPTION_STORED = 0x1, OPTION_STICKERS = 0x8, OPTION_HIGHLIGHTS = 0x10, DEFAULT_OPTIONS = 25 };
  enum { IDS_YES = 71, IDS_NO = 72, IDS_SUMMARY_TITLE = 10000, IDS_SUMMARY_STICKERS = 10001,
         IDS_SUMMARY_HIGHLIGHTS = 10002, IDS_STEP = 536 };

  explicit CPropPagePublishExportInfo(CPropSheetTavu* sheet);

  // The yes or no word of a summary.
  static CString YesNo(bool yes);

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  void ApplyDefaults() override;
  void StoreData() override;
  void AppendSummary(CString& summary) override;
  bool AppendStepLine(int& number, CString& list) override;
  void OnStickersClicked();
  void OnHighlightsClicked();

 private:
  void showChecks();
  void toggle(int control, int bit);
  bool isOn(int control) const;
};
