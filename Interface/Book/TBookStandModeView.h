// TBookStandModeView: the main view in book stand mode: the open book beside the case selector.
#pragma once
#include "Interface/Book/TBrowserModeView.h"

class TBookStandBrandingList;
class TCaseSelectorView;

class TLGUI_API TBookStandModeView : public TBrowserModeView {
  DECLARE_DYNCREATE(TBookStandModeView)
  DECLARE_MESSAGE_MAP()
 public:
  static constexpr UINT kCaseSelectorId = 22029;

  TBookStandModeView();
  ~TBookStandModeView() override;

  TCaseSelectorView* getCaseSelector() const { return m_pCaseSelector; }
  TBookStandBrandingList* getBranding() const { return m_pBranding; }
  // The number of bookcases the selector offers.
  static int caseCount();

  void OnDraw(CDC* dc) override;
  DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, CPoint point) override;
  void OnDragLeave() override;
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnLButtonDown(UINT flags, CPoint point);
  void OnSelectBookCase(UINT id);
  void NextBookCase();
  void PrevBookCase();

 private:
  void createBranding(CDC* dc);

  TCaseSelectorView* m_pCaseSelector = nullptr;
  TBookStandBrandingList* m_pBranding = nullptr;
};
