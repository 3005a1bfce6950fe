// CPropPageAuthor: who wrote the book: a name, an e-mail address and a photo, taken from the user's profile for a new
// book and from the book itself otherwise.
#pragma once
#include "Interface/Wizard/CPropPageIndirect.h"

class TAuthorPhotoWnd;

class TLGUI_API CPropPageAuthor : public CPropPageIndirect {
  DECLARE_DYNAMIC(CPropPageAuthor)
  DECLARE_MESSAGE_MAP()
 public:
  enum { IDD = 142 };
  enum { IDC_NAME = 1057, IDC_EMAIL = 1058, IDC_BROWSE = 1059, IDC_PHOTO = 1060 };
  // The summary's heading, name and e-mail lines; the step line.
  enum { IDS_SUMMARY_TITLE = 36, IDS_SUMMARY_NAME = 37, IDS_SUMMARY_EMAIL = 38, IDS_STEP = 521 };

  explicit CPropPageAuthor(CPropSheetTavu* sheet, UINT templateId = IDD);

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  void DoDataExchange(CDataExchange* dx) override;
  void ApplyDefaults() override;
  void StoreData() override;
  void AppendSummary(CString& summary) override;
  bool AppendStepLine(int& number, CString& list) override;
  BOOL CanActivate() override;
  void OnBrowse();

  TAuthorPhotoWnd* GetPhotoWnd() const { return m_pPhotoWnd; }

  CString m_strName;
  CString m_strEMail;
  CString m_strPhoto;

 private:
  void applyStoredAuthor();
  TAuthorPhotoWnd* m_pPhotoWnd = nullptr;
};
