// TTabsViewer: one column of the open book's chapter tabs (summary, first-level chapters, index), with the look's
// tab styles that also colour the page editors' chapter strips.
#pragma once
#include <vector>

#include "Data/Models/TModelPtr.h"
#include "Interface/Main/TLGui.h"
#include "Os/UserInterface/TLogicalWindow.h"
#include "Os/Utils/TPropertyChangeSupport.h"

class CColorPaletteHook;
class CHtmlHelpHook;
class TBackGround;
class TPageModel;
class TTabsViewer;
struct IBookControler;

// One tab style: the cap drawn masked at both ends of a tab, the body stretched between them, and the strip
// bitmap of the page editors.
class TLGUI_API TTabStyle {
 public:
  TTabStyle(UINT cap, UINT body, UINT strip, COLORREF capTransparent);
  ~TTabStyle();
  TTabStyle(const TTabStyle&) = delete;
  TTabStyle& operator=(const TTabStyle&) = delete;

  UINT getStripId() const { return m_stripId; }
  TBackGround* getCap() const { return m_pCap; }
  TBackGround* getBody() const { return m_pBody; }
  TBackGround* getStrip() const { return m_pStrip; }

 private:
  UINT m_capId, m_bodyId, m_stripId;
  TBackGround* m_pCap;
  TBackGround* m_pBody;
  TBackGround* m_pStrip;
};

// One drawn tab of a column.
struct TLGUI_API TChapterTab {
  enum Kind { kSummary = 1, kIndex = 2, kFirst = 4, kLast = 8 };
  CRect rect;        // in the column's logical units
  int side = 0;      // 0 left, 1 right
  int chapter = -1;  // the global tab number - 1: -1 for the summary
  int colour = -1;   // the style number; -1 for the summary and the index
  int kind = 0;

  bool isSummary() const { return kind & kSummary; }
  bool isIndex() const { return kind & kIndex; }
  bool isFirstInColumn() const { return kind & kFirst; }
  // The long label ("Chapter 3") or the short one ("3"); the summary and the index have only one.
  CString getLabel(bool longForm) const;
  // The label that fits `length` device units with the DC's font: the long one, shortened by its last characters
  // for the summary and the index; for a chapter its number, then ".".
  CString fitLabel(CDC* dc, int length) const;
  void draw(CDC* dc, TTabsViewer* column) const;
};

// Tells the column whose chapter was retitled.
class TTabsTitleListener : public TPropertyChangeListener {
 public:
  explicit TTabsTitleListener(TTabsViewer* column) : m_pColumn(column) {}
  void propertyChange(TPropertyChangeEvent* event) override;

 private:
  TTabsViewer* m_pColumn;
};

class TLGUI_API TTabsViewer : public TWnd {
  DECLARE_DYNAMIC(TTabsViewer)
  DECLARE_MESSAGE_MAP()
 public:
  static constexpr UINT kSummaryHelpId = 22024;
  static constexpr UINT kChapterHelpId = 22025;
  static constexpr UINT kIndexHelpId = 22026;
  static constexpr COLORREF kCapTransparent = 21302;
  static constexpr UINT kLabelSummary = 600, kLabelIndex = 601, kLabelChapter = 602;

  // The styles, read once from the look module: "TABS_NUMBER", "TAB_1".."TAB_n", "TABS_VIEWER". A record missing or
  // short, or no chapter style at all, is reported fatal by name and the answer is false.
  static bool initResources(HINSTANCE lookModule);
  static void exitResources();
  static int getStyleCount();
  // The style of chapter `ordinal` (0 for the first chapter below the summary): its tab's and its page's strip.
  static int chapterStyle(int ordinal);
  // Style `colour`, or the summary-and-index style for -1; null before the look is read.
  static TTabStyle* getStyle(int colour);
  static UINT getStripBitmapId(int style);
  // The strip of the summary and the index pages.
  static TBackGround* getSummaryStrip();
  // The height of the summary-and-index cap: the overlap of neighbouring tabs.
  static int getCapHeight();

  // A tab's rectangle in a column `width` x `height` of n styles and `total` tabs in both columns.
  static CRect tabRect(int tab, int total, int width, int height, int styles, int capHeight);

  TTabsViewer();
  ~TTabsViewer() override;

  void setBookControler(IBookControler* controler);
  void setSide(int side) { m_side = side; }
  int getSide() const { return m_side; }
  void setBackground(UINT bitmapId);
  void clearTabs();
  void addTab(int position, TPageModel* chapter);
  void setTabTotal(int total) { m_total = total; }
  int getTabTotal() const { return m_total; }
  int getTabCount() const { return m_count; }
  void layoutTabs();
  const std::vector<TChapterTab>& getDrawnTabs() const { return m_tabs; }
  const std::vector<TModelPtr<TPageModel>>& getChapters() const { return m_chapters; }
  // With the main window's tool tips: tool i + 1 of each tab (of `chapter` only, when given) gets its title.
  void updateTooltips(TPageModel* chapter = nullptr);
  // The tab under a logical point, the overlaps taken off (`inner`) or not; -1 for none.
  int tabAt(CPoint logical, bool inner) const;
  UINT helpIdAt(CPoint logical) const;

  void OnDraw(CDC* dc) override;
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnSize(UINT type, int cx, int cy);
  void OnLButtonUp(UINT flags, CPoint point);
  LRESULT OnHelpHitTest(WPARAM, LPARAM point);

 private:
  CColorPaletteHook* m_pPaletteHook = nullptr;
  std::vector<TModelPtr<TPageModel>> m_chapters;
  CHtmlHelpHook* m_pHelpHook = nullptr;
  IBookControler* m_pControler = nullptr;
  TTabsTitleListener* m_pListener = nullptr;
  std::vector<TChapterTab> m_tabs;
  TBackGround* m_pBackground = nullptr;
  int m_side = 0;
  int m_count = 0;
  int m_total = 0;
};
