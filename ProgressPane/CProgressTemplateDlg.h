// CProgressTemplateDlg: the progress dialog the user sees, shown a second after it is made, whose cancel tells the control.
#pragma once
#include <atomic>

#include "Platform/MfcWin/AfxCmn.h"
#include "Platform/MfcWin/AfxDialog.h"
#include "ProgressPane/ProgressPaneIds.h"

class CProgressTemplateDlg : public CDialog {
 public:
  enum { IDD = IDD_PROGRESS_TEMPLATE };
  static constexpr UINT_PTR kShowTimer = 1;
  static constexpr UINT kShowDelay = 1000;

  CProgressTemplateDlg() : CDialog(IDD) {}
  // Modeless, hidden until the show timer.
  BOOL Create() { return CDialog::Create(IDD); }

  CButton m_cancel;
  CStatic m_step;
  CAnimateCtrl m_animation;
  CStatic m_comment;
  CProgressCtrl m_progress;
  // The control window told of a cancel; set before the dialog's thread starts.
  HWND m_hNotifyWnd = nullptr;
  UINT_PTR m_nTimer = 0;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  // The cancel button and Escape.
  void OnCancel() override;
  // There is no OK button: Enter changes nothing.
  void OnOK() override {}
  void OnTimer(UINT_PTR id);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void showTopmost();
};
