// CPropPageProgress: the wizard's last page, which runs the mode's work on the user-interface thread and shows its
// reports, and the progress callback every reporter of the system calls.
#pragma once
#include "Interface/Wizard/CPropPageIndirect.h"
#include "Interface/Wizard/TCallbackData.h"
#include "Platform/MfcWin/AfxCmn.h"

class TMultiFormatBitmapViewer;

class TLGUI_API CPropPageProgress : public CPropPageIndirect {
  DECLARE_DYNAMIC(CPropPageProgress)
  DECLARE_MESSAGE_MAP()
 public:
  enum { IDD = 138 };
  enum { IDC_STATUS = 1100, IDC_ANIMATION = 1101, IDC_PROGRESS = 1102, IDC_DETAIL = 1118 };
  // The page's commands and messages: run the work, end the sheet, then one message a report shows.
  enum {
    ID_RUN_WORK = 1234,
    ID_END_SHEET = 1235,
    WM_PROGRESS_STATUS = 1236,
    WM_PROGRESS_DETAIL = 1237,
    WM_PROGRESS_RANGE = 1238,
    WM_PROGRESS_STEP = 1239,
    WM_PROGRESS_STEPIT = 1240,
    WM_PROGRESS_POS = 1241,
    WM_PROGRESS_DELTA = 1242,
    WM_PROGRESS_PULSE = 1243,
    WM_PROGRESS_BEGIN = 1244,
    WM_PROGRESS_ANIMATION = 1245
  };
  // The animation's largest size, and the look's animation resource.
  enum { ANIMATION_WIDTH = 130, ANIMATION_HEIGHT = 89, IDR_ANIMATION = 23001 };

  explicit CPropPageProgress(CPropSheetTavu* sheet, UINT templateId = IDD);
  ~CPropPageProgress() override;

  // The message a report kind sends to the page; 0 for kind 4 (end: only the pump) and kinds beyond 10.
  static UINT MessageOfKind(unsigned kind);
  // The progress callback: pumps the pending messages, then shows the report; 1 for kinds 0-3 and 5-10.
  static int ProgressCallback(unsigned kind, int a, int b, const char* text, const char* extra, void* userData);
  // "res://<look pack>/23001" when the current look holds the animation, else "".
  static CString AnimationUrl();
  // The animation's rectangle in a placeholder: at most 130 x 89, centred on it.
  static CRect AnimationRect(const CRect& placeholder);

  void SetWorkData(TDoWorkCallbackData* work) { m_pWorkData = work; }
  // At most a bounded number of the thread's pending messages dispatched, each first offered to the application's
  // pre-translation; a quit request stays asked for. Shared by every callback that reports while work runs.
  static void pumpMessages();
  static void showWaitCursor();

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnDestroy();

  CString m_strStatus;
  CStatic m_wndDetail;
  CProgressCtrl m_wndProgress;
  TMultiFormatBitmapViewer* m_pAnimation = nullptr;
  TDoWorkCallbackData* m_pWorkData = nullptr;

 protected:
  void OnRunWork();
  void OnEndSheet();
  LRESULT OnStatus(WPARAM, LPARAM text);
  LRESULT OnDetail(WPARAM, LPARAM text);
  LRESULT OnRange(WPARAM a, LPARAM b);
  LRESULT OnStep(WPARAM a, LPARAM);
  LRESULT OnStepIt(WPARAM, LPARAM);
  LRESULT OnPos(WPARAM a, LPARAM);
  LRESULT OnDelta(WPARAM a, LPARAM);
  LRESULT OnPulse(WPARAM, LPARAM) { return 0; }
  LRESULT OnBegin(WPARAM, LPARAM);
  LRESULT OnAnimation(WPARAM, LPARAM);

 private:
  static constexpr int kPumpedAtMost = 64;
  void makeAnimation();
};
