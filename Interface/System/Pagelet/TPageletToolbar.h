// The pagelet tool bar and its buttons: a window of image buttons laid out from either edge, buttons of several states, with icons or an OLE drag of a format.
#pragma once
#include <vector>

#include "Collections/TLockedArray.h"
#include "Os/UserInterface/TLogicalWindow.h"

class CColorPaletteHook;
class CHtmlHelpHook;
class TBackGround;
class TPageletButton;

class TPageletToolbar : public TWnd {
  DECLARE_DYNAMIC(TPageletToolbar)
  DECLARE_MESSAGE_MAP()
 public:
  TPageletToolbar();
  ~TPageletToolbar() override;

  // The button is listed and joins the tool bar's logical space; its window is not the tool bar's to delete.
  void addButton(TPageletButton* button);
  BOOL isVisible() const { return m_bVisible; }
  // The logical rectangle of a button with a picture of that size, beside the neighbour (null: the edge);
  // side 1 lays it out from the left edge, 0 from the right.
  void placeButton(TPageletButton* button, CRect& rect, int side, TPageletButton* neighbour, int imageWidth,
                   int imageHeight);
  CSize getMargins() const { return m_margins; }
  TPtrArray& getButtons() { return *m_pButtons; }

  void OnDraw(CDC*) override {}
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  int OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message);
  void OnShowWindow(BOOL show, UINT status);

 protected:
  CSize m_margins{5, 2};
  TPtrArray* m_pButtons;
  CColorPaletteHook* m_pPaletteHook = nullptr;
  BOOL m_bVisible = FALSE;
};

// One state of a button: nine 32-bit fields.
struct TPageletButtonState {
  BOOL enabled;
  LONG mode;  // 0: the button ignores the mouse
  UINT bitmap1;
  UINT bitmap2;
  UINT labelId;
  UINT messageId;
  UINT toolTipId;
  DWORD helpId1;
  DWORD helpId2;
};
static_assert(sizeof(TPageletButtonState) == 36);

class TPageletButton : public TWnd {
  DECLARE_DYNAMIC(TPageletButton)
  DECLARE_MESSAGE_MAP()
 public:
  TPageletButton();
  ~TPageletButton() override;

  int addState(const TPageletButtonState& state);
  // FALSE for the current index or one outside the states (nothing changes).
  BOOL setState(int index);
  BOOL setTargetWnd(HWND target) {
    m_target = target;
    return TRUE;
  }
  void setLogicalRect(const CRect& rect);
  void setPlacement(int side, TPageletButton* neighbour) {
    m_side = side;
    m_pNeighbour = neighbour;
  }

  // Posts the state's message to the target (wParam and lParam 0) when both are set.
  virtual void Click();
  virtual void OnStateChanged(int index) {}

  int getCurrentState() const { return m_current; }
  int getSide() const { return m_side; }
  TPageletButton* getNeighbour() const { return m_pNeighbour; }
  TBackGround* getBackground() const { return m_pBackground; }
  const CString& getLabel() const { return m_label; }
  BOOL isHover() const { return m_hover; }
  BOOL isPressed() const { return m_pressed; }
  LONG getMode() const { return m_mode; }

  LPUNKNOWN GetInterfaceHook(const void* iid) override;
  void OnDraw(CDC* dc) override;
  // The raised or sunken frame (only when the mode is not 0 and the mouse is over the button).
  void drawFrame(CDC* dc);

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);

  // Keeps the button's logical aspect beside its neighbour inside a pagelet tool bar.
  struct XConstraint : TLogicalSpaceConstraint {
    STDMETHODIMP ApplyConstraint(HDC dc) override;
  } m_constraint;

 protected:
  void setHover(BOOL hover);
  void drawFrameNow();
  void removeToolTip();
  CRect logicalClient(CDC* dc);

  unsigned m_mode : 2;
  unsigned m_hover : 2;
  unsigned m_pressed : 2;
  unsigned m_tipRegistered : 2;
  int m_side = 1;
  TPageletButton* m_pNeighbour = nullptr;
  int m_current = -1;
  std::vector<TPageletButtonState> m_states;
  TBackGround* m_pBackground = nullptr;
  CString m_label;
  DWORD* m_pHelpIds = nullptr;  // the state's two help ids, then 0, 0
  CHtmlHelpHook* m_pHelpHook = nullptr;
  HWND m_target = nullptr;
  UINT m_message = 0;
};

// A button whose states may show an icon in place of their bitmaps.
class TPageletIconButton : public TPageletButton {
  DECLARE_DYNAMIC(TPageletIconButton)
 public:
  void setStateIcon(int index, HICON icon);
  void OnStateChanged(int index) override;

 protected:
  std::vector<HICON> m_icons;  // one per state index; 0: none
};

// A button that starts an OLE drag of its format when the pressed mouse leaves it.
class TPageletDragButton : public TPageletButton {
  DECLARE_DYNAMIC(TPageletDragButton)
  DECLARE_MESSAGE_MAP()
 public:
  explicit TPageletDragButton(CLIPFORMAT format) : m_format(format) {}
  void OnMouseMove(UINT flags, CPoint point);

 protected:
  CLIPFORMAT m_format;
};

// What the drag of a button offers: the pagelet control that owns its tool bar (the button's grandparent).
struct TPageletDragRecord {
  CWnd* pagelet;
};
