// TBinderView: the binder between the two pages, drawn writable or protected, with a button per side for a
// pagelet's tool bar.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Os/UserInterface/TLogicalWindow.h"

class TBackGround;
class TBookBrowser;

class TLGUI_API TBinderView : public TWnd {
  DECLARE_DYNAMIC(TBinderView)
  DECLARE_MESSAGE_MAP()
 public:
  // The frame's tooltip of side s's button is tool kFirstTool + s; its text tells what a click does.
  static constexpr UINT kFirstTool = 250;
  static constexpr UINT kOffTip = 250;
  static constexpr UINT kOnTip = 251;

  explicit TBinderView(TBookBrowser* browser) : m_pBrowser(browser) { setOpaque(TRUE); }
  ~TBinderView() override;

  void setImages(UINT writable, UINT protectedId, UINT other);
  void setButtons(const CRect& leftButton, UINT on, UINT off);
  // The side's button: shown or not, and drawn on (a click shows the pagelet's tool bar) or off (hides it).
  void setButton(int side, bool shown, bool on);
  // Only a shown button changes.
  void setButtonOn(int side) { switchButton(side, true); }
  void setButtonOff(int side) { switchButton(side, false); }
  bool isButtonShown(int side) const { return m_buttonShown[side & 1]; }
  bool isButtonOn(int side) const { return m_buttonOn[side & 1]; }
  // The side's button in the binder's logical units (the right one mirrors the left).
  CRect getButtonRect(int side);
  // The image drawn now: the writable or the protected binder.
  TBackGround* currentImage() const;

  void OnDraw(CDC* dc) override;
  void OnLButtonDown(UINT flags, CPoint point);
  void OnDestroy();

 private:
  void switchButton(int side, bool on);
  void redrawButton(int side);
  void updateTooltip(int side);

  TBookBrowser* m_pBrowser;
  TBackGround* m_pWritable = nullptr;
  TBackGround* m_pProtected = nullptr;
  TBackGround* m_pOther = nullptr;
  TBackGround* m_pOn = nullptr;
  TBackGround* m_pOff = nullptr;
  CRect m_leftButton;
  bool m_buttonShown[2] = {};
  bool m_buttonOn[2] = {};
};
