// CPropPagePublishNewServerIdent: the user name and password of a new site, and the site created through the
// publisher on a worker thread while the sheet waits with its buttons frozen.
#pragma once
#include <atomic>

#include "Interface/Wizard/CPropPageIndirect.h"
#include "Interface/Wizard/PropertyDlg/TFrozenSheet.h"

class TNewSiteRequest;

class TLGUI_API CPropPagePublishNewServerIdent : public CPropPageIndirect {
  DECLARE_DYNAMIC(CPropPagePublishNewServerIdent)
 public:
  enum { IDD = 183 };
  enum { IDC_USER = 1170, IDC_PASSWORD = 1171, IDC_CONFIRM = 1172 };
  enum { IDM_CONFIRMATION = 1024, IDM_CREATION_FAILED = 1159, IDS_NO_REASON = 126 };

  explicit CPropPagePublishNewServerIdent(CPropSheetTavu* sheet);

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  BOOL ValidateData() override;
  void StoreData() override;

  // The worker: creates the site, keeps its browsing address, reports a failure with the publisher's text, and
  // sets the request's done flag last.
  static void CreateSite(TNewSiteRequest* request);

  BOOL m_bCreated = FALSE;

 private:
  void showData();
  // Disables the sheet's four buttons, its system menu and the edits, remembering what was enabled.
  void freeze();
  void thaw();
  // Dispatches the thread's messages until the flag is set; a quit ends the wait and is asked for again.
  void waitFor(const std::atomic<bool>& done);

  static constexpr int kEdits[3] = {IDC_USER, IDC_PASSWORD, IDC_CONFIRM};
  TFrozenSheet m_frozen;
  BOOL m_abEditEnabled[3] = {};
  std::atomic<bool> m_bDone{false};
};
