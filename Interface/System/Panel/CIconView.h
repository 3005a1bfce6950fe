// CIconView, CShelfIconView, CBookIconView: the skinned push button of seven state pictures, the panel's shelf holder,
// and the button showing a book style.
#pragma once
#include <map>

#include "Interface/Main/TLGui.h"
#include "Interface/Modes/TRectFrame.h"
#include "Os/UserInterface/CAlphaBlendWnd.h"
#include "Os/UserInterface/CDib.h"
#include "Os/UserInterface/TLogicalWindow.h"
#include "Os/UserInterface/TOleDropTarget.h"

class CHtmlHelpHook;
class CColorPaletteHook;
class CPanelView;
class TOleDataObject;

// Kinds: 0 push button; 1 toggle; 2, 3 and 4 state-picture buttons; 5 latching (a click checks it, a
// click on a checked one does nothing). Slots: 0 normal, 3 disabled, 4 checked; the value 1 in slot 1
// is no bitmap but the switch of the 3D colours and edge.
class TLGUI_API CIconView : public TWnd {
  DECLARE_DYNCREATE(CIconView)
  DECLARE_MESSAGE_MAP()
 public:
  static constexpr int kImageCount = 7;
  static constexpr UINT kClickTimer = 1;
  static constexpr UINT kClickDelay = 250;
  static constexpr int kDragThreshold = 16;

  CIconView();
  CIconView(int parentId, int controlId, int captionId, int tooltipId, const WORD images[7], const WORD mirrors[7],
            int kind = -1);
  ~CIconView() override;

  // Kind -1 derives it from the images present: 4 gives a toggle, else 5 kind 2, else 6 kind 3, else 0.
  BOOL Init(int parentId, int controlId, int captionId, int tooltipId, const WORD images[7], const WORD mirrors[7],
            int kind = -1);

  BOOL GetCheck();
  void SetCheck(BOOL check);
  void Enable(BOOL enable);
  BOOL IsEnabled() const { return m_bEnabled; }
  void ShowHoverFrame(BOOL show) { m_bShowHoverFrame = show; }
  void SetKind(int kind) { m_nKind = kind; }
  int GetKind() const { return m_nKind; }
  void SetStatePicture(int slot) { m_nStatePicture = slot; }
  int GetImageId(int slot) const { return slot >= 0 && slot < kImageCount ? m_imageIds[slot] : 0; }
  const CString& GetCaption() const { return m_caption; }

  // The colour of the context's LONG field `propertyName` (which becomes the button's); 0 without one.
  int GetFilter(LPCSTR propertyName = nullptr);
  // Stores the colour in the context's field and shows that colour's picture in slot 0 (none: slot 0's own).
  void SetFilter(int color);
  void LoadFilters();
  CDib* GetColorPicture() const { return m_pColorPicture; }

  // The slot OnDraw draws now.
  int CurrentSlot() const;

  virtual void OnMouseEnter();
  virtual void OnMouseLeave();
  virtual void OnClicked();
  virtual void OnDoubleClicked();

  void OnDraw(CDC* dc) override;
  DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point) override;
  DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, CPoint point) override;
  void OnDragLeave() override;
  BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point) override;

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  void OnCaptureChanged(CWnd* wnd);
  void OnTimer(UINT_PTR id);

 protected:
  // The parent when it is a panel page, else null.
  CPanelView* panelPage();
  // What the panel page answers for the drag, over the dropped data wrapped for it; nothing without a page.
  template <class Ask>
  auto askPage(COleDataObject* data, Ask ask) -> decltype(ask(nullptr, nullptr));
  void addTooltip();
  void drawPicture(CDC* dc, CDib& picture, int mirror);
  void notify(UINT code);

  BOOL m_bInit = FALSE;
  WORD m_imageIds[kImageCount] = {};
  CDib m_images[kImageCount];
  int m_mirrors[kImageCount] = {};
  BOOL m_bHovered = FALSE;
  CFont m_font;
  CString m_caption;
  int m_nKind = 0;
  BOOL m_bPressed = FALSE;
  BOOL m_bDblClk = FALSE;
  BOOL m_bChecked = FALSE;
  BOOL m_bEnabled = TRUE;
  BOOL m_bShowHoverFrame = TRUE;
  CRect m_clientRect;
  CRect m_textRect;
  TOleDropTarget m_dropTarget;
  int m_nCaptionId = 0;
  int m_nTooltipId = 0;
  int m_nStatePicture = 0;
  CPoint m_pressPoint;
  HCURSOR m_hCursor = nullptr;
  std::map<WORD, CDib*>* m_pColorPictures = nullptr;
  const char* m_pPropertyName = nullptr;
  CDib* m_pColorPicture = nullptr;
  CHtmlHelpHook* m_pHelpHook = nullptr;
  CColorPaletteHook* m_pPaletteHook = nullptr;
};

// The panel's captioned holder of one shelf: 22009 holds the shelf of last books, 22010 the system shelf.
class TLGUI_API CShelfIconView : public CIconView {
  DECLARE_MESSAGE_MAP()
 public:
  CShelfIconView(int parentId, int controlId, int captionId, int tooltipId, const WORD shelfRect[4]);
  const CRect& GetShelfRect() const { return m_shelfRect; }
  TWnd* GetShelf() const { return m_pShelf; }

  void OnDraw(CDC* dc) override;
  void OnMouseEnter() override {}
  void OnMouseLeave() override {}
  DROPEFFECT OnDragEnter(COleDataObject*, DWORD, CPoint) override { return DROPEFFECT_NONE; }
  DROPEFFECT OnDragOver(COleDataObject*, DWORD, CPoint) override { return DROPEFFECT_NONE; }
  void OnDragLeave() override {}
  BOOL OnDrop(COleDataObject*, DROPEFFECT, CPoint) override { return FALSE; }

  int OnCreate(LPCREATESTRUCT cs);
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }

 protected:
  CRect m_shelfRect;
  TWnd* m_pShelf = nullptr;
};

class CBookIconView;

// The blended picture of a book icon button's style, framed while the button is checked.
class TLGUI_API CBookIconAlphaWnd : public CAlphaBlendWnd {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CBookIconAlphaWnd(CBookIconView* owner) : m_frame(this), m_pOwner(owner) {}
  void OnDraw(CDC* dc) override;
  int OnCreate(LPCREATESTRUCT cs);

 protected:
  TRectFrame m_frame;
  CBookIconView* m_pOwner;
  // The style's closed picture and mask as this window's own bitmaps (the blend attaches, never copies).
  CBitmap m_image;
  CBitmap m_mask;
  int m_loadedStyle = -1;
};

// A toggle button showing a book style's closed picture through its blended child.
class TLGUI_API CBookIconView : public CIconView {
  DECLARE_MESSAGE_MAP()
 public:
  CBookIconView(int parentId, short style);
  short GetBookStyle() const { return m_bookStyle; }
  CBookIconAlphaWnd* GetAlphaWnd() const { return m_pAlphaWnd; }

  void OnDraw(CDC* dc) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  DROPEFFECT OnDragEnter(COleDataObject*, DWORD, CPoint) override { return DROPEFFECT_NONE; }
  DROPEFFECT OnDragOver(COleDataObject*, DWORD, CPoint) override { return DROPEFFECT_NONE; }
  void OnDragLeave() override {}
  BOOL OnDrop(COleDataObject*, DROPEFFECT, CPoint) override { return FALSE; }

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();

 protected:
  short m_bookStyle;
  CBookIconAlphaWnd* m_pAlphaWnd = nullptr;
  DWORD* m_pHelpTable = nullptr;
  CHtmlHelpHook* m_pBookHelpHook = nullptr;
};
