// TInPlaceEdit: the self-closing edit over a name being changed in place (books, bookcases, page titles).
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/MfcWin/AfxCmn.h"
#include "Platform/MfcWin/AfxGdi.h"

// The caller creates the window over the text and forgets the object: Return or a click elsewhere
// leaves the edited text in the caller's string, Escape leaves it empty; the window then closes and
// the object deletes itself.
class TLGUI_API TInPlaceEdit : public CEdit {
  DECLARE_MESSAGE_MAP()
 public:
  // font: the text's font, copied; null takes the desktop's message font.
  TInPlaceEdit(CString* target, const LOGFONT* font = nullptr);

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void PostNcDestroy() override { delete this; }

  int OnCreate(LPCREATESTRUCT cs);
  void OnKillFocus(CWnd* next);
  void OnSize(UINT type, int cx, int cy);
  int OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message);

  // The height of the font made for the last size.
  LONG fontHeight() const { return m_logFont.lfHeight; }

 private:
  CString* m_pTarget;
  bool m_bCancelled = false;
  bool m_bActivating = false;
  LOGFONT m_logFont{};
  CFont m_font;
};
