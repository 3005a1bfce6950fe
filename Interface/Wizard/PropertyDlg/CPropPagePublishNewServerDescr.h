// CPropPagePublishNewServerDescr: a new publishing site's name, the address the book is sent to and the optional
// address readers open.
#pragma once
#include "Interface/Wizard/CPropPageIndirect.h"

class TLGUI_API CPropPagePublishNewServerDescr : public CPropPageIndirect {
  DECLARE_DYNAMIC(CPropPagePublishNewServerDescr)
 public:
  enum { IDD = 182 };
  enum { IDC_NAME = 1168, IDC_POSTING_URL = 1169, IDC_BROWSING_URL = 1181 };
  enum { IDM_NO_NAME = 1147, IDM_NAME_TAKEN = 1150, IDM_BAD_POSTING_URL = 1153, IDM_BAD_BROWSING_URL = 1195 };

  explicit CPropPagePublishNewServerDescr(CPropSheetTavu* sheet);

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;
  BOOL ValidateData() override;
  void StoreData() override;

 private:
  void showData();
};
