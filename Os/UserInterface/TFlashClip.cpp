// The product tour: the installed clip's command, the Web page with the program's parameters, and the first-run offer.
#include "Os/UserInterface/TFlashClip.h"

#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TLanguage.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/MfcWin/AfxDialog.h"
#include "Platform/Win32/ShellExecute.h"
#include "Resources/ResourceIds.h"

namespace {

// The first-run tour in progress: what to play, whether it was shown, and the ticks so far.
struct DiscoverState {
  CString clipName;
  CString page;
  bool shown = false;
  int ticks = 0;
};
// One shared record, because the timer callback is static and receives only a window handle. A
// second ShowAsDiscover overwrites the tour in progress.
DiscoverState gDiscover;

// The timer fires every 1000 ms: ticks 1 to 5 push the window back and tick 6 stops the timer, so
// this lasts about five seconds.
constexpr int kTicksBehindThePlayer = 5;

// Anything but IDOK counts as a refusal, including a dialog that could not be created.
bool consents(UINT dialogId) { return CDialog(dialogId).DoModal() == IDOK; }

// ShellExecute returns an HINSTANCE only in form: values up to 32 are error codes, higher ones
// mean success.
bool opened(HINSTANCE result) { return reinterpret_cast<intptr_t>(result) > 32; }

}  // namespace

TFlashClip::TFlashClip(LPCSTR clipName, LPCSTR page) : m_clipName(clipName), m_page(page) {}

TFlashClip::TFlashClip(LPCSTR clipName, UINT pageId) : m_clipName(clipName) { m_page.LoadString(pageId); }

bool TFlashClip::IsInstalled(CString* command) {
  CString language;
  TLanguage::GetPreferedUserMnemoLanguage(language);
  CString value;
  TPreferences("Clips", true).GetString(m_clipName + "Cmd" + language, value);
  // Written even when the value is empty, so the caller's string is always replaced.
  if (command) *command = value;
  return !value.IsEmpty();
}

bool TFlashClip::Show(bool onlyLocal, bool skipLocal, bool ask) {
  if (!skipLocal) {
    CString command;
    if (IsInstalled(&command)) {
      if (opened(ShellExecute(nullptr, "open", command, nullptr, nullptr, SW_SHOWNORMAL))) return true;
      if (ask) {
        if (!consents(IDD_CLIP_PLAYER_FAILED)) return false;
        // Consent to the Web page was just given, so the second question below is skipped.
        ask = false;
      }
    }
    if (onlyLocal) return false;
    if (ask && !consents(IDD_CLIP_NOT_INSTALLED)) return false;
  }
  TAppInfo info;
  const CString parameters = info.BuildFullUrlParameters() + "&ClipName=" + m_clipName;
  const CString url = info.BuildTomeloWebUrl(m_page + parameters);
  ShellExecute(nullptr, "open", "IEXPLORE.EXE", url, nullptr, SW_SHOWNORMAL);
  return true;
}

bool TFlashClip::ShowAsDiscover(CWnd* wnd, bool force) {
  TPreferences discover("Discover");
  int done = 0;
  if (!force && discover.GetInt("Done", done, false) == 0 && done != 0) return false;
  // Recorded before the checks below, so the offer counts as made even when no clip is installed
  // or the window has no handle.
  discover.SetInt("Done", 1);
  if (!IsInstalled() || !wnd || !wnd->GetSafeHwnd()) return false;
  gDiscover = DiscoverState{m_clipName, m_page, false, 0};
  ::SetTimer(wnd->m_hWnd, TIMER_DISCOVER_CLIP, 1000, &discoverTick);
  return true;
}

void CALLBACK TFlashClip::discoverTick(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  if (id != TIMER_DISCOVER_CLIP) return;
  ++gDiscover.ticks;
  if (gDiscover.ticks > kTicksBehindThePlayer) {
    ::KillTimer(hwnd, TIMER_DISCOVER_CLIP);
    gDiscover.ticks = 0;
    gDiscover.shown = false;
    return;
  }
  if (!gDiscover.shown) {
    // Set before Show, whose dialog runs a message loop: a tick arriving meanwhile must not start
    // the clip a second time.
    gDiscover.shown = true;
    TFlashClip(gDiscover.clipName, gDiscover.page).Show(true, false, true);
  }
  // The player's window stays in front of the program while it starts.
  ::SetWindowPos(hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}
