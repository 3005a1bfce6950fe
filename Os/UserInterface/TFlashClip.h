// TFlashClip: the product tour, played by the clip player the installation registered or, with the user's consent, on the Web site.
#pragma once
#include "Platform/Mfc/CString.h"
#include "Platform/MfcWin/AfxWin.h"

#define TIMER_DISCOVER_CLIP 1790

class TFlashClip {
 public:
  TFlashClip(LPCSTR clipName, LPCSTR page);
  // The page from a string resource of the application.
  TFlashClip(LPCSTR clipName, UINT pageId);
  TFlashClip(const TFlashClip&) = default;
  TFlashClip& operator=(const TFlashClip&) = default;
  ~TFlashClip() = default;

  // True when the machine-wide "Clips" preferences hold a command for this clip in the user's language.
  bool IsInstalled(CString* command = nullptr);
  // onlyLocal: never the Web page; skipLocal: straight to the Web page; ask: the user consents first.
  bool Show(bool onlyLocal, bool skipLocal, bool ask);
  // Offers the tour once ("Discover" "Done"), unless forced: ticks of timer 1790 on `wnd` play it and keep the
  // window behind the player.
  bool ShowAsDiscover(CWnd* wnd, bool force);

  const CString& GetClipName() const { return m_clipName; }
  const CString& GetPage() const { return m_page; }

 private:
  static void CALLBACK discoverTick(HWND hwnd, UINT message, UINT_PTR id, DWORD time);

  CString m_clipName;
  CString m_page;
};
