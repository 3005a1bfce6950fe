// The progress dialog: its controls, the delayed topmost show and the cancel notification.
#include "ProgressPane/CProgressTemplateDlg.h"

#include "ProgressPane/ProgressPaneLib.h"

// Shows the progress dialog late and reports its cancel. OnInitDialog clears the texts and starts
// a one-second timer, whose first tick shows the window topmost and stops the timer. OnCancel only
// hides the window and notifies the control, so the dialog lives on until its thread destroys it.
BEGIN_MESSAGE_MAP(CProgressTemplateDlg, CDialog)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

void CProgressTemplateDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDCANCEL, m_cancel);
  DDX_Control(dx, IDC_STEP, m_step);
  DDX_Control(dx, IDC_ANIMATION, m_animation);
  DDX_Control(dx, IDC_COMMENT, m_comment);
  DDX_Control(dx, IDC_PROGRESS_BAR, m_progress);
}

BOOL CProgressTemplateDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_step.SetWindowText("");
  m_comment.SetWindowText("");
  // Short work ends before the second is up and never shows the dialog.
  m_nTimer = SetTimer(kShowTimer, kShowDelay, nullptr);
  // With no timer to wait for, the dialog is shown at once rather than not at all.
  if (!m_nTimer) showTopmost();
  return TRUE;
}

void CProgressTemplateDlg::showTopmost() {
  ShowWindow(SW_SHOWNORMAL);
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void CProgressTemplateDlg::OnTimer(UINT_PTR id) {
  if (id != kShowTimer) {
    CDialog::OnTimer(id);
    return;
  }
  showTopmost();
  KillTimer(kShowTimer);
  m_nTimer = 0;
}

void CProgressTemplateDlg::OnCancel() {
  ShowWindow(SW_HIDE);
  if (!m_hNotifyWnd) return;
  // The record can live on the stack because SendMessage returns only after the control has
  // handled it.
  NMHDR header{m_hWnd, PROGRESS_NOTIFY_ID, PROGRESS_NOTIFY_CANCEL};
  ::SendMessage(m_hNotifyWnd, WM_NOTIFY, PROGRESS_NOTIFY_ID, reinterpret_cast<LPARAM>(&header));
}

void CProgressTemplateDlg::OnDestroy() {
  if (m_nTimer) KillTimer(kShowTimer);
  m_nTimer = 0;
  CDialog::OnDestroy();
}
