// The help hook: help-mode hit tests recorded for the frame, WM_HELP answered from the table through HTML Help.
#include "Interface/Utils/CHtmlHelpHook.h"

#include "Interface/Main/TGuiApplication.h"
#include "Os/Utils/TAppInfo.h"
#include "Platform/Help/HtmlHelp.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/MfcWin/AfxFrame.h"
#include "Platform/Win32/Files.h"

// Answers context help for the window it subclasses. A help-mode hit test goes to the window
// first; if that returns zero, the window is recorded in the main frame's pending request and its
// control id is the answer. WM_HELP then looks up the item's control id in the table and has HTML
// Help show the pop-up text.
IMPLEMENT_DYNAMIC(CHtmlHelpHook, CSubclassWnd)

namespace {

// Flat pairs of control id and help id. The search stops at (0, 0), so new pairs go before the
// last one.
DWORD defaultTable[] = {
    40011, 0x808B0009, 40004, 0x808B000A, 40003, 0x80830001, 22006, 0x80830002, 22049, 0x80830006,
    22007, 0x80830003, 22008, 0x80830004, 40002, 0x80830005, 40015, 0x80840001, 40038, 0x80840002,
    40039, 0x80840003, 40040, 0x80840004, 40012, 0x80840005, 22009, 0x80850001, 22010, 0x80850002,
    22045, 0x80860001, 22046, 0x80860002, 22047, 0x80860003, 22048, 0x80860004, 40041, 0x80860005,
    22034, 0x808B000B, 22028, 0x80000006, 22029, 0x80000007, 22030, 0x80000008, 22031, 0x80000009,
    22015, 0x8000000C, 22016, 0x8000000D, 22017, 0x8000000E, 22018, 0x8000000F, 22027, 0x80000005,
    22032, 0x8000000A, 22033, 0x8000000B, 40027, 0x808B0007, 40026, 0x808B0006, 22014, 0x80B40002,
    22013, 0x80B40001, 0,     0,
};

}  // namespace

DWORD* CHtmlHelpHook::DefaultTable() { return defaultTable; }

// The table is kept by pointer, so a caller's table must outlive the hook.
CHtmlHelpHook::CHtmlHelpHook(DWORD* table) : m_pTable(table ? table : defaultTable) {}

CHtmlHelpHook::~CHtmlHelpHook() = default;

LRESULT CHtmlHelpHook::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_HELP) return OnHelpInfo(reinterpret_cast<HELPINFO*>(lParam));
  if (message == WM_HELPHITTEST) {
    const LRESULT passed = CSubclassWnd::WindowProc(message, wParam, lParam);
    return passed ? passed : OnHelpHitTest(wParam, lParam);
  }
  return CSubclassWnd::WindowProc(message, wParam, lParam);
}

void CHtmlHelpHook::announceAsking(HWND window) {
  if (auto* owner = dynamic_cast<IHelpInfoOwner*>(AfxGetMainWnd()))
    if (HELPINFO* pending = owner->GetPendingHelpInfo()) pending->hItemHandle = window;
}

LRESULT CHtmlHelpHook::OnHelpHitTest(WPARAM, LPARAM) {
  announceAsking(m_hWnd);
  return ::GetDlgCtrlID(m_hWnd);
}

BOOL CHtmlHelpHook::OnHelpInfo(HELPINFO* info) {
  TGuiApplication* app = TGuiApplication::Get();
  // Shift+F1 starts the class library's help mode: this WM_HELP only announces it.
  if (app && app->IsShiftF1()) {
    // Cleared here so that the next WM_HELP is looked up in the table.
    app->ClearShiftF1();
    return TRUE;
  }
  HWND item = info ? static_cast<HWND>(info->hItemHandle) : nullptr;
  if (!item || !::IsWindow(item)) return FALSE;
  const DWORD id = static_cast<DWORD>(::GetDlgCtrlID(item));
  bool found = false;
  // A control listed with help id 0 counts as having no help, and FALSE leaves the message
  // unanswered.
  for (const DWORD* pair = m_pTable; (pair[0] || pair[1]) && !found; pair += 2) found = pair[0] == id && pair[1] != 0;
  if (!found) return FALSE;
  SetCurrentDirectory(TAppInfo().GetPath());
  const CString topics = app ? app->GetPopupHelpPath() : CString();
  // HH_TP_HELP_WM_HELP takes the same zero-ended pairs, so the table is passed on unchanged.
  HtmlHelp(item, topics, HH_TP_HELP_WM_HELP, reinterpret_cast<DWORD_PTR>(m_pTable));
  return TRUE;
}
