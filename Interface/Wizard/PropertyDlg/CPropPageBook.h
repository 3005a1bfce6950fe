// CPropPageBook: the book's name, its style chosen in a row of pictures, and its read protection.
#pragma once
#include "Interface/Wizard/CPropPageIndirect.h"
#include "Interface/Wizard/PropertyDlg/CBookStylePicker.h"
#include "Platform/MfcWin/AfxCmn.h"

class TLGUI_API CPropPageBook : public CPropPageIndirect {
  DECLARE_DYNAMIC(CPropPageBook)
  DECLARE_MESSAGE_MAP()
 public:
  enum { IDD = 143 };
  enum { IDC_NAME = 1061, IDC_CONFIRM = 1062, IDC_PASSWORD = 1063, IDC_STYLES = 1064, IDC_PROTECT = 1113,
         IDC_PASSWORD_LABEL = 1114, IDC_CONFIRM_LABEL = 1115 };
  // The default names (create, favourites, bookmark file), the summary's heading and line, the step line, and the
  // boxes of a missing or different confirmation and of an empty name.
  enum { IDS_NAME_CREATE = 79, IDS_NAME_FAVORITES = 80, IDS_NAME_BOOKMARKS = 81, IDS_SUMMARY_TITLE = 39,
         IDS_SUMMARY_NAME = 40, IDS_STEP = 522, IDS_STEP_IMPORT = 534, IDM_CONFIRMATION = 1024, IDM_NO_NAME = 1045 };

  explicit CPropPageBook(CPropSheetTavu* sheet, UINT templateId = IDD);

  // The default name of an import mode (0 create, 1 favourites, 2 bookmark file); empty for any other.
  static CString DefaultName(int importMode);

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  void DoDataExchange(CDataExchange* dx) override;
  void ApplyDefaults() override;
  BOOL ValidateData() override;
  void StoreData() override;
  void AppendSummary(CString& summary) override;
  bool AppendStepLine(int& number, CString& list) override;
  BOOL CanActivate() override;
  void SetProtection(bool on);
  void OnStyleClicked();
  void OnProtectClicked();

  CString m_strPassword;
  CString m_strConfirm;
  CString m_strName;
  CEdit m_editPassword;
  CEdit m_editConfirm;
  CButton m_btnProtect;
  CStatic m_lblPassword;
  CStatic m_lblConfirm;
  CBookStylePicker m_picker;

 private:
  // The stored password is kept as the library holds it and never put into the edits: a protected book whose two
  // edits stay empty keeps its password.
  bool keepsStoredPassword() const;
  CString m_strStored;
};
