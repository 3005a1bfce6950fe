// TIndexCustomStatic, TIndexResultReportView and TIndexInfoReportView: the clickable labels of the search views and the two report lines under them.
#pragma once
#include <string>
#include <vector>

#include "Os/UserInterface/TLogicalWindow.h"

class CColorPaletteHook;
class TChapterModel;
class TPtrArray;

// What the info report view reads of its pagelet.
class TIndexPageletLists {
 public:
  virtual ~TIndexPageletLists() = default;
  // Pages whose text was out of reach during the last search; null before the first report.
  virtual TPtrArray* getUnsearchablePages() = 0;
};

namespace tlindex {
// The count texts of the report views (0, 1 and more take their own strings).
CString resultCountText(int count);
CString infoCountText(int count);
// One line or block of text in a font, black on a transparent background; the device context comes back as it was.
void drawText(CDC* dc, UINT fontId, const CString& text, CRect rect, UINT flags);
// When on, every text the report windows draw is kept as "text @ left,top,right,bottom" (logical units).
void recordDrawnTexts(bool on);
std::vector<std::string> takeDrawnTexts();
}  // namespace tlindex

// A label whose click tells its parent (NM_CLICK), so that the parent can toggle the check box beside it.
class TIndexCustomStatic : public TWnd {
  DECLARE_MESSAGE_MAP()

 public:
  void OnPaint();
  void OnLButtonUp(UINT flags, CPoint point);
};

// The palette hook and the background refresh of both report views.
class TIndexReportView : public TWnd {
  DECLARE_MESSAGE_MAP()

 public:
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnShowWindow(BOOL show, UINT status);

 protected:
  TIndexReportView();
  // The client rectangle in logical units.
  CRect logicalClient();

 private:
  CColorPaletteHook* m_paletteHook = nullptr;
};

// "n pages found": the number of pages of the index chapter.
class TIndexResultReportView : public TIndexReportView {
 public:
  explicit TIndexResultReportView(CWnd* owner) : m_owner(owner) {}
  void setPageModel(TChapterModel* index) { m_index = index; }
  void OnDraw(CDC* dc) override;

 private:
  CWnd* m_owner;
  TChapterModel* m_index = nullptr;  // held by the pagelet
};

// The note on the pages whose text could not be searched.
class TIndexInfoReportView : public TIndexReportView {
 public:
  explicit TIndexInfoReportView(TIndexPageletLists* owner) : m_owner(owner) {}
  void OnDraw(CDC* dc) override;

 private:
  TIndexPageletLists* m_owner;
};
