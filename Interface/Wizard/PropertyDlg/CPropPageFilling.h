// CPropPageFilling: how the new book is filled: the depth of folders taken, three options, and a moment to come.
#pragma once
#include "Interface/Wizard/CPropPageIndirect.h"
#include "Platform/Mfc/CTime.h"
#include "Platform/MfcWin/AfxDateTime.h"

class TLGUI_API CPropPageFilling : public CPropPageIndirect {
  DECLARE_DYNAMIC(CPropPageFilling)
  DECLARE_MESSAGE_MAP()
 public:
  enum { IDD = 144 };
  enum { IDC_SPIN = 1056, IDC_DEPTH = 1080, IDC_OPTION1 = 1081, IDC_OPTION2 = 1082, IDC_OPTION3 = 1083,
         IDC_DATE = 1084, IDC_TIME = 1085, IDC_DATE_LABEL = 1086, IDC_TIME_LABEL = 1087 };
  enum { MIN_DEPTH = 1, MAX_DEPTH = 10 };

  explicit CPropPageFilling(CPropSheetTavu* sheet, UINT templateId = IDD);

  // The moment the pickers start on, from the picker's own first date: 23:00:00 of that day, of the day after
  // `now` once its hour is past 22.
  static void StartMoment(const SYSTEMTIME& now, const SYSTEMTIME& pickerDate, SYSTEMTIME& date, SYSTEMTIME& time);
  // The day of `date` at the hour of `time`, read as local time.
  static CTime ChosenMoment(const SYSTEMTIME& date, const SYSTEMTIME& time);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void ApplyDefaults() override;
  BOOL ValidateData() override;
  void StoreData() override;
  void OnOption3();

  int m_nDepth = MIN_DEPTH;
  CSpinButtonCtrl m_spin;
  CDateTimeCtrl m_date;
  CDateTimeCtrl m_time;

 private:
  void enablePickers();
  CTime chosen() const;
};
