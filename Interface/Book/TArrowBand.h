// TArrowBand: the band below the book with the previous-page and next-page arrows; an arrow's picture marks a
// direction in which the book cannot be turned.
#pragma once
#include "Data/Models/TModelPtr.h"
#include "Interface/Main/TLGui.h"
#include "Os/UserInterface/TLogicalWindow.h"
#include "Os/Utils/TPropertyChangeSupport.h"

class CHtmlHelpHook;
class TArrowBand;
class TBackGround;
class TBookModel;
struct IBookControler;

class TArrowBandListener : public TPropertyChangeListener {
 public:
  explicit TArrowBandListener(TArrowBand* band) : m_pBand(band) {}
  void propertyChange(TPropertyChangeEvent* event) override;

 private:
  TArrowBand* m_pBand;
};

class TLGUI_API TArrowBand : public TWnd {
  DECLARE_DYNAMIC(TArrowBand)
  DECLARE_MESSAGE_MAP()
 public:
  static constexpr UINT kPreviousHelpId = 22033;
  static constexpr UINT kNextHelpId = 22032;
  // The frame's tooltips: tool 1 over the band's left end, tool 2 over its right end.
  static constexpr UINT kPreviousTool = 1;
  static constexpr UINT kNextTool = 2;
  static constexpr UINT kPreviousTip = 228;
  static constexpr UINT kNextTip = 229;
  static constexpr int kToolWidth = 75;

  TArrowBand();
  ~TArrowBand() override;

  // The images stay the caller's (the mode view owns them).
  void setArrowImage(int arrow, TBackGround* image) { m_pImages[arrow & 1] = image; }
  void setArrowRect(int arrow, const CRect& rect) { m_arrows[arrow & 1] = rect; }
  CRect getArrowRect(int arrow) const { return m_arrows[arrow & 1]; }
  void setBookControler(IBookControler* controler);
  virtual void setBook(TBookModel* oldBook, TBookModel* newBook);
  TBookModel* getBook() const { return m_book; }
  // Whether arrow i's image is drawn now: its direction cannot be turned.
  bool isArrowMarked(int arrow);
  void redrawArrow(int arrow);
  // The help id under a point in device units, 0 for none.
  UINT helpIdAt(CPoint point);

  void OnDraw(CDC* dc) override;
  int OnCreate(LPCREATESTRUCT cs);
  void OnSize(UINT type, int cx, int cy);
  void OnDestroy();
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  LRESULT OnHelpHitTest(WPARAM, LPARAM point);

 private:
  TBackGround* m_pImages[2] = {};
  CRect m_arrows[2];
  IBookControler* m_pControler = nullptr;
  TModelPtr<TBookModel> m_book;
  int m_pressed = -1;
  TArrowBandListener* m_pListener = nullptr;
  CHtmlHelpHook* m_pHelpHook = nullptr;
};
