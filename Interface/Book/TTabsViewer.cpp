// The chapter tabs: the look's tab styles, the geometry of a column, its drawing, its tool tips, and the clicks
// that send the book controller to the summary, the index or a chapter.
#include "Interface/Book/TTabsViewer.h"

#include <algorithm>

#include "Control/TLControl.h"
#include "Data/Models/TPageModel.h"
#include "Interface/Main/DeleteHook.h"
#include "Interface/Modes/TCaseView.h"
#include "Interface/Utils/CHtmlHelpHook.h"
#include "Interface/Utils/TLookAndFeelRes.h"
#include "Os/UserInterface/CDib.h"
#include "Os/UserInterface/CTTFont.h"
#include "Os/UserInterface/TCustomPalette.h"
#include "Os/Utils/TErr.h"

// Loads the tab artwork into one set of styles shared by the whole process, then lays out, paints
// and hit-tests a column of tabs per window. initResources has to run before the layout, because
// the number of styles and the cap height decide the size of the tabs. The owner sets side and
// total, calls addTab in column order and then layoutTabs, which rebuilds m_tabs from the counts;
// entry i of m_tabs belongs to entry i of m_chapters. Painting, tool tips, help and clicks read
// m_tabs, and a click ends in a call to the book controller.
IMPLEMENT_DYNAMIC(TTabsViewer, TWnd)

BEGIN_MESSAGE_MAP(TTabsViewer, TWnd)
  ON_WM_SIZE()
  TOMELO_LOGICAL_ERASE_ENTRY()
  ON_WM_LBUTTONUP()
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTest)
END_MESSAGE_MAP()

namespace {

constexpr UINT kLeftFont = 25152, kRightFont = 25153;

// Pairs of control id and help id, closed by a pair of zeros. OnHelpHitTest gives the window the
// first id of a pair as its control id.
DWORD gHelpIds[] = {TTabsViewer::kSummaryHelpId, 0x80880006, TTabsViewer::kChapterHelpId, 0x80880007,
                    TTabsViewer::kIndexHelpId,   0x80880008, 0,                            0};

// These globals own the styles; getStyle and getSummaryStrip hand out borrowed pointers that
// dangle after exitResources.
std::vector<TTabStyle*> gStyles;
TTabStyle* gSummaryStyle = nullptr;
TBackGround* gSummaryStrip = nullptr;

// Words are stored low byte first: the bytes 34 12 give 0x1234. The record must hold at least 2 *
// i + 2 bytes.
WORD wordAt(const BYTE* data, int i) { return WORD(data[2 * i] | data[2 * i + 1] << 8); }

}  // namespace

// ---- the styles ----

TTabStyle::TTabStyle(UINT cap, UINT body, UINT strip, COLORREF capTransparent)
    : m_capId(cap),
      m_bodyId(body),
      m_stripId(strip),
      m_pCap(new TBackGround(cap)),
      m_pBody(new TBackGround(body)),
      m_pStrip(new TBackGround(strip)) {
  m_pCap->setTransparentColor(capTransparent);
}

TTabStyle::~TTabStyle() {
  delete m_pCap;
  delete m_pBody;
  delete m_pStrip;
}

bool TTabsViewer::initResources(HINSTANCE lookModule) {
  // Dropping the earlier set first makes a second call replace the styles instead of appending to
  // them.
  exitResources();
  const BYTE* number = TLookAndFeelRes::readRecord(lookModule, "TABS_NUMBER", 2);
  if (!number) return false;
  const int count = wordAt(number, 0);
  // The styles of chapter tabs repeat: with none, no chapter would have a style.
  if (count == 0) {
    TL_TRACE(TErr::D_LOG | TErr::D_OUT | TErr::D_BOX, TErr::G_FAT, TErr::NO_ID,
             "The look pack's record %1 counts no chapter tab style.", "TABS_NUMBER");
    return false;
  }
  for (int k = 1; k <= count; ++k) {
    CString name;
    // Records count from 1 but gStyles from 0, so TAB_1 becomes style 0.
    name.Format("TAB_%d", k);
    const BYTE* tab = TLookAndFeelRes::readRecord(lookModule, name, 6);
    if (!tab) {
      // A half-read set is dropped, so that a false answer leaves no styles behind.
      exitResources();
      return false;
    }
    gStyles.push_back(new TTabStyle(wordAt(tab, 0), wordAt(tab, 1), wordAt(tab, 2), kCapTransparent));
  }
  const BYTE* viewer = TLookAndFeelRes::readRecord(lookModule, "TABS_VIEWER", 8);
  if (!viewer) {
    exitResources();
    return false;
  }
  // The words of this record are the transparent colour, the cap, the body and the strip. A colour
  // made from one 16-bit word has no blue part.
  gSummaryStyle = new TTabStyle(wordAt(viewer, 1), wordAt(viewer, 2), wordAt(viewer, 3), COLORREF(wordAt(viewer, 0)));
  gSummaryStrip = new TBackGround(UINT(wordAt(viewer, 3)));
  return true;
}

void TTabsViewer::exitResources() {
  for (TTabStyle* style : gStyles) delete style;
  gStyles.clear();
  delete gSummaryStrip;
  gSummaryStrip = nullptr;
  delete gSummaryStyle;
  gSummaryStyle = nullptr;
}

int TTabsViewer::getStyleCount() { return int(gStyles.size()); }

int TTabsViewer::chapterStyle(int ordinal) {
  if (ordinal < 0) return -1;
  // With 5 styles, chapter 7 gets style 7 % 5 = 2. Without styles the answer is 0, for which
  // getStyle returns null.
  return gStyles.empty() ? 0 : ordinal % int(gStyles.size());
}

TTabStyle* TTabsViewer::getStyle(int colour) {
  if (colour == -1) return gSummaryStyle;
  return colour >= 0 && colour < int(gStyles.size()) ? gStyles[size_t(colour)] : nullptr;
}

UINT TTabsViewer::getStripBitmapId(int style) {
  // The -1 of the summary and the index gives 0 here, although getStyle(-1) has a style; their
  // strip comes from getSummaryStrip.
  const TTabStyle* found = style >= 0 ? getStyle(style) : nullptr;
  return found ? found->getStripId() : 0;
}

TBackGround* TTabsViewer::getSummaryStrip() { return gSummaryStrip; }

int TTabsViewer::getCapHeight() { return gSummaryStyle ? gSummaryStyle->getCap()->getHeight() : 0; }

// ---- the geometry ----

CRect TTabsViewer::tabRect(int tab, int total, int width, int height, int styles, int capHeight) {
  // The column keeps 15 units free at both ends and is shared out as if it held one tab per style
  // plus summary and index. Height 630, 4 styles and a cap of 20 give 600 / 6 + 20 = 120; the
  // added cap is the part that overlaps the neighbour.
  const int normal = (height - 30) / (styles + 2) + capHeight;
  const bool last = tab == total - 1;
  int tabHeight = normal;
  // When there are more tabs than that, the middle ones shrink while the first and last keep their
  // height. With 10 tabs in the example: (630 - 240 - 30) / 8 + 20 = 65. The condition also keeps
  // total - 2 above zero.
  if (tab != 0 && !last && total > styles + 2) tabHeight = (height - 2 * normal - 30) / (total - 2) + capHeight;
  // Tab 1 starts one cap above the end of tab 0, at 120 + 15 - 20 = 115, and later ones follow at
  // tabHeight - capHeight, here 45: 160, 205 and so on.
  int top = (tabHeight - capHeight) * (tab - 1) + normal + 15 - capHeight;
  if (tab == 0) top = 15;
  else if (last) top = height - normal - 15;
  return CRect(0, top, width, top + tabHeight);
}

// ---- a tab ----

CString TChapterTab::getLabel(bool longForm) const {
  CString label;
  if (isSummary()) {
    label.LoadString(TTabsViewer::kLabelSummary);
    return label;
  }
  if (isIndex()) {
    label.LoadString(TTabsViewer::kLabelIndex);
    return label;
  }
  CString number;
  number.Format("%d", chapter + 1);
  if (!longForm) return number;
  label.LoadString(TTabsViewer::kLabelChapter);
  return label + number;
}

CString TChapterTab::fitLabel(CDC* dc, int length) const {
  // The extent is measured along the text's own direction, so it is compared with a length along
  // the height of the tab.
  auto fits = [&](const CString& text) { return dc->GetTextExtent(text).cx <= length; };
  CString label = getLabel(true);
  if (fits(label)) return label;
  if (isSummary() || isIndex()) {
    while (!label.IsEmpty() && !fits(label)) label = label.Left(label.GetLength() - 1);
    return label;
  }
  label = getLabel(false);
  // A chapter number is not shortened, since "12" cut to "1" would name another chapter.
  return fits(label) ? label : CString(".");
}

void TChapterTab::draw(CDC* dc, TTabsViewer* column) const {
  const CRect device = column->LPtoDP(rect);
  const int width = device.Width(), height = device.Height();
  if (width <= 0 || height <= 0) return;
  TProgramPaletteScope palette(dc);
  const int saved = dc->SaveDC();
  // The rectangle is already in device units, so the mapping is reset to pixels until RestoreDC.
  dc->SetMapMode(MM_TEXT);
  dc->SetWindowOrg(0, 0);
  dc->SetViewportOrg(0, 0);
  CDC memory;
  memory.CreateCompatibleDC(dc);
  CBitmap image;
  image.CreateCompatibleBitmap(dc, width, height);
  CBitmap* oldImage = memory.SelectObject(&image);
  // The pixels already on screen are the starting image, so that the neighbour or background shows
  // through the transparent parts of the caps.
  memory.BitBlt(0, 0, width, height, dc, device.left, device.top, SRCCOPY);

  // A mirrored blit covers the pixels before its anchor: the right tab's anchor is its far edge, and so is the
  // bottom cap's, so that the tab is painted to its last pixel.
  const bool right = side == 1;
  const int x = right ? width : 0;
  const WORD mode = right ? 4 : 1;
  int capHeight = 0;
  // Without a style no shape is drawn, but the label still is.
  if (TTabStyle* style = TTabsViewer::getStyle(colour)) {
    TBackGround* cap = style->getCap();
    const int capWidth = cap->getWidth();
    capHeight = cap->getHeight();
    const CRect whole(0, 0, capWidth, capHeight);
    cap->bit(&memory, CRect(x, 0, x + capWidth, capHeight), whole, mode);
    TBackGround* body = style->getBody();
    body->stretch(&memory, CRect(x, capHeight, x + width, height - capHeight),
                  CRect(0, 0, body->getWidth(), body->getHeight()), mode);
    // Mode + 2 flips the cap for the lower end. At height 120 and cap 20 the body fills 20 to 100,
    // and the cap anchored at 120 covers the last 20 rows.
    cap->bit(&memory, CRect(x, height, x + capWidth, height + capHeight), whole, WORD(mode + 2));
  }
  if (!isFirstInColumn()) memory.FillSolidRect(right ? 0 : width - 1, 0, 1, height, RGB(255, 255, 255));

  CTTFont font(right ? kRightFont : kLeftFont);
  CFont* oldFont = memory.SelectObject(&font);
  memory.SetBkMode(TRANSPARENT);
  memory.SetTextColor(colour == -1 ? RGB(255, 255, 255) : RGB(0, 0, 0));
  // The label has to stay between the two caps.
  const CString label = fitLabel(&memory, height - 2 * capHeight);
  const int offset = (height - memory.GetTextExtent(label).cx) / 2;
  // Centred along the height: the right label starts at the top offset and runs down, the left one
  // starts at the bottom offset and runs up, so the two fonts must be turned in opposite
  // directions.
  if (right) memory.TextOut(width - 1, offset, label);
  else memory.TextOut(1, height - offset, label);
  memory.SelectObject(oldFont);

  dc->BitBlt(device.left, device.top, width, height, &memory, 0, 0, SRCCOPY);
  // The bitmap is destroyed before the memory DC, so it must be selected out first, as the font
  // was above.
  memory.SelectObject(oldImage);
  dc->RestoreDC(saved);
}

// ---- the column ----

void TTabsTitleListener::propertyChange(TPropertyChangeEvent* event) {
  // The listener can still be registered when the column goes away, so its validity is checked
  // before the column pointer is used.
  if (!isValid() || !m_pColumn || !m_pColumn->GetSafeHwnd()) return;
  if (auto* chapter = dynamic_cast<TPageModel*>(event->getSource())) m_pColumn->updateTooltips(chapter);
}

TTabsViewer::TTabsViewer() = default;

TTabsViewer::~TTabsViewer() {
  clearTabs();
  if (m_pListener) m_pListener->invalidate();
  if (m_pControler) m_pControler->Release();
  delete m_pBackground;
}

void TTabsViewer::setBookControler(IBookControler* controler) {
  // AddRef comes before Release, so that setting the same controller again cannot drop its last
  // reference.
  if (controler) controler->AddRef();
  if (m_pControler) m_pControler->Release();
  m_pControler = controler;
}

void TTabsViewer::setBackground(UINT bitmapId) {
  delete m_pBackground;
  m_pBackground = bitmapId ? new TBackGround(bitmapId) : nullptr;
}

void TTabsViewer::addTab(int, TPageModel* chapter) {
  ++m_count;
  // A null chapter still takes a slot, which keeps the indexes in step with m_tabs. The listener
  // exists from OnCreate on, so chapters added earlier are not watched for title changes. The
  // drawn tabs stay as they are until layoutTabs runs.
  m_chapters.emplace_back(chapter);
  if (chapter && m_pListener) chapter->addPropertyChangeListener(m_pListener, TPageModel::T_SET_TITLE_PROPERTY);
}

void TTabsViewer::clearTabs() {
  // Tool ids run from 1 to m_count, so the tools must go before the count is reset.
  if (CToolTipCtrl* tip = GetSafeHwnd() ? MainFrameToolTip() : nullptr)
    for (int tool = 1; tool <= m_count; ++tool) tip->DelTool(this, UINT_PTR(tool));
  m_count = 0;
  if (m_pListener)
    for (const TModelPtr<TPageModel>& chapter : m_chapters)
      if (chapter) chapter->removePropertyChangeListener(m_pListener, TPageModel::T_SET_TITLE_PROPERTY);
  m_chapters.clear();
  m_tabs.clear();
}

void TTabsViewer::layoutTabs() {
  m_tabs.clear();
  if (m_count == 0) return;
  const int total = std::max(m_total, m_count);
  // Tab numbers run across both columns: with 10 tabs, 6 left and 4 right, the left column holds 0
  // to 5 and the right one 6 to 9. Tab 0 is the summary and tab 9 the index.
  const int first = m_side == 0 ? 0 : total - m_count, last = first + m_count - 1;
  const CSize space = getLogicalSpace();
  const int styles = getStyleCount(), capHeight = getCapHeight();
  for (int g = first; g <= last; ++g) {
    TChapterTab tab;
    if (g == 0) tab.kind = TChapterTab::kSummary;
    else if (g == total - 1) tab.kind = TChapterTab::kIndex;
    else tab.colour = chapterStyle(g - 1);
    // A tab alone in its column is marked first, not last.
    if (g == first) tab.kind |= TChapterTab::kFirst;
    else if (g == last) tab.kind |= TChapterTab::kLast;
    tab.chapter = g - 1;
    tab.rect = tabRect(g, total, space.cx, space.cy, styles, capHeight);
    tab.side = m_side;
    m_tabs.push_back(tab);
  }
  updateTooltips();
}

void TTabsViewer::updateTooltips(TPageModel* chapter) {
  CToolTipCtrl* tip = GetSafeHwnd() ? MainFrameToolTip() : nullptr;
  if (!tip) return;
  for (size_t i = 0; i < m_tabs.size() && i < m_chapters.size(); ++i) {
    TPageModel* tabChapter = m_chapters[i];
    // Without a chapter argument the whole column is refreshed; tabs with a null chapter get no
    // tool.
    if (!tabChapter || (chapter && tabChapter != chapter)) continue;
    const UINT_PTR tool = i + 1;
    const CString title = tabChapter->getTitle();
    const CRect device = LPtoDP(m_tabs[i].rect);
    TOOLINFO info{};
    // An existing tool is updated in place, because this runs again after each resize and title
    // change.
    if (tip->GetToolInfo(info, this, tool)) {
      tip->UpdateTipText(title, this, tool);
      tip->SetToolRect(this, tool, &device);
    } else {
      tip->AddTool(this, title, &device, tool);
    }
  }
}

// The tab drawn on top wins: the later of the left column, the earlier of the right one.
int TTabsViewer::tabAt(CPoint logical, bool inner) const {
  const int count = int(m_tabs.size()), capHeight = inner ? getCapHeight() : 0;
  for (int n = 0; n < count; ++n) {
    const int i = m_side == 0 ? count - 1 - n : n;
    CRect r = m_tabs[size_t(i)].rect;
    // The inner test takes a cap off both ends: a tab from 115 to 235 with a cap of 20 answers
    // from 135 up to, not including, 215.
    r.DeflateRect(0, capHeight);
    if (r.PtInRect(logical)) return i;
  }
  return -1;
}

UINT TTabsViewer::helpIdAt(CPoint logical) const {
  const int i = tabAt(logical, false);
  if (i < 0) return 0;
  const TChapterTab& tab = m_tabs[size_t(i)];
  return tab.isSummary() ? kSummaryHelpId : tab.isIndex() ? kIndexHelpId : kChapterHelpId;
}

void TTabsViewer::OnDraw(CDC* dc) {
  const CSize space = getLogicalSpace();
  if (m_pBackground && m_pBackground->getWidth() > 0) {
    // The background goes first, since each tab copies what lies beneath it. On the right the
    // image is mirrored, so its rectangle starts at the far edge.
    if (m_side == 0) m_pBackground->stretchImage(dc, CRect(0, 0, space.cx, space.cy), 1);
    else m_pBackground->stretchImage(dc, CRect(space.cx, 0, 2 * space.cx, space.cy), 4);
  }
  const int count = int(m_tabs.size());
  // Left tabs are painted first to last and right ones last to first. tabAt searches in the
  // reverse order, and the two must be changed together.
  for (int n = 0; n < count; ++n) m_tabs[size_t(m_side == 0 ? n : count - 1 - n)].draw(dc, this);
}

int TTabsViewer::OnCreate(LPCREATESTRUCT cs) {
  if (TWnd::OnCreate(cs) == -1) return -1;
  m_pListener = new TTabsTitleListener(this);
  m_pHelpHook = new CHtmlHelpHook(gHelpIds);
  m_pHelpHook->HookWindow(this);
  m_pPaletteHook = new CColorPaletteHook;
  m_pPaletteHook->HookWindow(this);
  return 0;
}

void TTabsViewer::OnDestroy() {
  // The tabs go while the window and the listener still exist, since clearTabs needs both to
  // remove the tools and the registrations.
  clearTabs();
  if (m_pListener) m_pListener->invalidate();
  m_pListener = nullptr;
  deleteHook(m_pHelpHook);
  deleteHook(m_pPaletteHook);
  delete m_pBackground;
  m_pBackground = nullptr;
  TWnd::OnDestroy();
}

void TTabsViewer::OnSize(UINT type, int cx, int cy) {
  // The logical space must know the new size before layoutTabs reads it.
  m_logicalSpace.OnSize(type, cx, cy);
  layoutTabs();
}

void TTabsViewer::OnLButtonUp(UINT, CPoint point) {
  const int i = tabAt(DPtoLP(point), true);
  // Clicks on the overlapping caps hit no tab and are ignored.
  if (i < 0 || !m_pControler) return;
  const TChapterTab& tab = m_tabs[size_t(i)];
  const VARIANT one = tlcontrol::intVariant(1);
  if (tab.isSummary()) m_pControler->Execute(IBookControler::SUMMARY, 1, one);
  else if (tab.isIndex()) m_pControler->Execute(IBookControler::INDEX, 1, one);
  else
    m_pControler->Execute(IBookControler::CHAPTER_BY_NUMBER, m_side == 1 ? 1 : 0, tlcontrol::intVariant(tab.chapter));
}

LRESULT TTabsViewer::OnHelpHitTest(WPARAM, LPARAM point) {
  CHtmlHelpHook::announceAsking(m_hWnd);
  const UINT id = helpIdAt(DPtoLP(CPoint(GET_X_LPARAM(point), GET_Y_LPARAM(point))));
  // The control id follows the tab under the pointer, so that one window can answer with three
  // help topics; it is 0 outside the tabs.
  SetDlgCtrlID(int(id));
  return LRESULT(id);
}
