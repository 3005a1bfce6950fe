// The case window: its plate and name, its shelves, the frame of the current case with its sound, the rename in place
// and the slide of the cover from case to case.
#include "Interface/Modes/TCaseView.h"

#include "Data/Models/TContextModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Interface/Main/DeleteHook.h"
#include "Interface/Main/TBookSelection.h"
#include "Interface/Main/TTavuFrame.h"
#include "Interface/Modes/TCaseSelectorView.h"
#include "Interface/Modes/TShelfView.h"
#include "Interface/Utils/CHtmlHelpHook.h"
#include "Interface/Utils/TBitmapBackgroundWnd.h"
#include "Interface/Utils/TCoordinates.h"
#include "Interface/Utils/TInPlaceEdit.h"
#include "Interface/Utils/TLookAndFeelRes.h"
#include "Os/UserInterface/CDib.h"
#include "Os/Utils/TSound.h"
#include "Os/Utils/TValueObject.h"

// Draws one bookcase in layers (picture, plate, name, frame) and holds up to five shelf windows on
// top. setModel binds the case, createShelves builds the shelf windows once the view has its own
// window, and rebind hands the same windows new models; switchToCase runs the last two steps
// behind a sliding cover. Clicks do not touch the frame: they change the context, whose notice
// comes back through the context listener to onCaseChanged. The frame colour, plate ids, plate
// position and case picture are static, shared by the case views.
IMPLEMENT_DYNAMIC(TCaseView, TWnd)

namespace {
// Posted when the name editor loses the focus: by then the editor has handed its text over.
constexpr UINT WM_CASE_NAME_EDITED = WM_USER + 1;
// 0x800 + 0x20 + 4 + 1: DT_NOPREFIX, DT_SINGLELINE, DT_VCENTER and DT_CENTER. Without the first,
// an ampersand in a name would be drawn as an underline.
constexpr UINT kNameFlags = 0x825;  // centred on one line, no prefix
}  // namespace

BEGIN_MESSAGE_MAP(TCaseView, TWnd)
  TOMELO_LOGICAL_ERASE_ENTRY()
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_SIZE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_RBUTTONDOWN()
  ON_WM_RBUTTONUP()
  ON_CONTROL(EN_KILLFOCUS, TCaseView::kEditId, OnNameEdited)
  TOMELO_WM(WM_CASE_NAME_EDITED, self->OnNameEditedNow(); return true;)
END_MESSAGE_MAP()

COLORREF TCaseView::gFrameColor = 0;
UINT TCaseView::gPlates[3] = {0, 1, 2};
CPoint TCaseView::gPlatePoint(0, 0);
// Made by the first view constructed and freed by exitResources, not by a view's destructor.
TBackGround* TCaseView::gCasePicture = nullptr;

void TNameChangeListener::propertyChange(TPropertyChangeEvent* event) {
  if (strcmp(event->getPropertyName(), TGenericContainerModel::T_SET_NAME_PROPERTY) == 0 && m_onName)
    m_onName(m_pOwner);
}

// The values are cast to TInteger unchecked, so the property name has to be tested first.
void TCaseContextListener::propertyChange(TPropertyChangeEvent* event) {
  if (strcmp(event->getPropertyName(), TContextModel::T_CHANGE_BOOK_CASE) != 0) return;
  m_pView->onCaseChanged(*static_cast<TInteger*>(event->getNewValue()), *static_cast<TInteger*>(event->getOldValue()));
}

// ---- the look's record ----

bool TCaseView::initResources(HINSTANCE lookModule) {
  const BYTE* data = TLookAndFeelRes::readRecord(lookModule, "CASE_RES", kRecordSize, nullptr);
  if (!data) return false;
  // Joins two bytes, low byte first: 0x34, 0x12 gives 0x1234. The 16 bytes make eight words: 0 to
  // 2 the colour, 3 to 5 the plate ids, 6 and 7 the plate's position.
  auto word = [data](int i) { return WORD(data[2 * i] | data[2 * i + 1] << 8); };
  gFrameColor = RGB(word(0) & 0xFF, word(1) & 0xFF, word(2) & 0xFF);
  for (int i = 0; i < 3; ++i) gPlates[i] = word(3 + i);
  gPlatePoint = CPoint(word(6), word(7));
  return true;
}

// Returns the statics to their initial values. Setting the picture to null matters: OnDraw tests
// it, and the next view constructed loads it again.
void TCaseView::exitResources() {
  delete gCasePicture;
  gCasePicture = nullptr;
  gFrameColor = 0;
  gPlates[0] = 0, gPlates[1] = 1, gPlates[2] = 2;
  gPlatePoint = CPoint(0, 0);
}

// ---- life ----

TCaseView::TCaseView(int libraryFlag, int index)
    : m_item(this), m_font(kFontId), m_index(index), m_libraryFlag(libraryFlag) {
  m_nameRect.SetRect(TCoordinates::gCASE_NAME_LEFT, TCoordinates::gCASE_NAME_TOP,
                     TCoordinates::gCASE_NAME_LEFT + TCoordinates::gCASE_NAME_WIDTH,
                     TCoordinates::gCASE_NAME_TOP + TCoordinates::gCASE_NAME_HEIGHT);
  if (!gCasePicture) gCasePicture = new TBackGround(kCasePictureId);
  loadPlate();
  setOpaque(TRUE);
  m_constraint.m_pView = this;
  m_constraint.setWindow(this);
}

// The listener holds a raw pointer to this view, so it is taken off the case and invalidated
// before the view is gone.
TCaseView::~TCaseView() {
  if (m_pNameListener && m_case) m_case->removePropertyChangeListener(m_pNameListener);
  if (m_pNameListener) m_pNameListener->invalidate();
  delete m_pPlate;
}

// The plate follows m_index, so the index must be set before the call. An index outside 0 to 2
// gets id 0 from getPlateId.
void TCaseView::loadPlate() {
  delete m_pPlate;
  m_pPlate = new TBackGround(getPlateId(m_index));
}

BOOL TCaseView::PreCreateWindow(CREATESTRUCT& cs) {
  cs.lpszName = "TCaseView";
  return TWnd::PreCreateWindow(cs);
}

// The constraint is a member of the view, so the pointer handed out is good only while the view
// lives.
LPUNKNOWN TCaseView::GetInterfaceHook(const void* iid) {
  if (*static_cast<const IID*>(iid) == IID_TLogicalSpaceConstraint) return &m_constraint;
  return TWnd::GetInterfaceHook(iid);
}

CToolTipCtrl* MainFrameToolTip() {
  TTavuFrame* frame = GetTavuFrame();
  CToolTipCtrl* tip = frame ? frame->GetToolTip() : nullptr;
  return tip && tip->GetSafeHwnd() ? tip : nullptr;
}

int TCaseView::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  if (CToolTipCtrl* tip = MainFrameToolTip(); tip && m_case) tip->AddTool(this, m_case->getName());
  // setModel may have run before there was a window, when updateToolTip could do no more than
  // store the text.
  updateToolTip();
  put_BackgroundWnd(m_hWnd);
  m_contextListener.listen(new TCaseContextListener(this), TContextModel::T_CHANGE_BOOK_CASE);
  m_pHelpHook = new CHtmlHelpHook(nullptr);
  m_pHelpHook->HookWindow(this);
  m_font.CreateFontFromString();
  m_dropTarget.Register(this);
  return 0;
}

void TCaseView::OnDestroy() {
  TWnd::OnDestroy();
  if (CToolTipCtrl* tip = MainFrameToolTip()) tip->DelTool(this);
  m_contextListener.unlisten();
  deleteHook(m_pHelpHook);
  m_font.DeleteFont();
}

// The font is made anew after the logical space has taken in the new size.
void TCaseView::OnSize(UINT type, int cx, int cy) {
  m_logicalSpace.OnSize(type, cx, cy);
  m_font.DeleteFont();
  m_font.CreateFontFromString();
}

// ---- the model ----

void TCaseView::setModel(TMediaCaseModel* bookCase) {
  // A null case is ignored, so a view once bound keeps a case; the same case again costs nothing.
  if (!bookCase || bookCase == m_case) return;
  // The old case must lose its listener before m_case is overwritten, since m_case is the way to
  // reach it.
  if (m_case && m_pNameListener) m_case->removePropertyChangeListener(m_pNameListener);
  if (m_pNameListener) m_pNameListener->invalidate();
  m_pNameListener = nullptr;
  m_case = bookCase;
  m_pNameListener = new TNameChangeListener(this, [](CWnd* owner) { static_cast<TCaseView*>(owner)->updateToolTip(); });
  m_case->addPropertyChangeListener(m_pNameListener);
  updateToolTip();
}

// Also the callback for name changes. Without a window it stores the text and stops; otherwise it
// renews the tip and repaints the name's area, turned into device units for InvalidateRect.
void TCaseView::updateToolTip() {
  m_toolTipText = m_case ? m_case->getName() : CString();
  if (!GetSafeHwnd()) return;
  if (CToolTipCtrl* tip = MainFrameToolTip()) tip->UpdateTipText(m_toolTipText, this);
  CRect name = LPtoDP(m_nameRect);
  InvalidateRect(&name);
}

// Sized by the loaded plate: a 200 by 50 plate at (40, 30) gives (40, 30, 240, 80). Without a
// plate the rectangle is empty.
CRect TCaseView::getPlateRect() const {
  const int width = m_pPlate ? m_pPlate->getWidth() : 0, height = m_pPlate ? m_pPlate->getHeight() : 0;
  return CRect(gPlatePoint.x, gPlatePoint.y, gPlatePoint.x + width, gPlatePoint.y + height);
}

// ---- the shelves ----

namespace {
// The pointer comes back empty when there is no case or no container at i; both callers skip such
// a shelf.
TModelPtr<TMediaContainerModel> shelfModel(TGenericContainerModel* bookCase, int i) {
  TModelPtr<TMediaContainerModel> shelf;
  if (bookCase) shelf.Attach(static_cast<TMediaContainerModel*>(bookCase->getContainerAt(i)));
  return shelf;
}
}  // namespace

void TCaseView::createShelves() {
  m_shelves.clear();
  CClientDC dc(this);
  setDCMappingMode(&dc);
  for (int i = 0; i < 5; ++i) {
    TModelPtr<TMediaContainerModel> model = shelfModel(m_case, i);
    if (!model) continue;
    auto* shelf = new TShelfView(m_libraryFlag, i, m_placementMode);
    shelf->setModel(model);
    const int top = TCoordinates::gSHELF_TOP + i * TCoordinates::gSHELF_HEIGHT;
    shelf->setLogicalSpace(TCoordinates::gSHELF_WIDTH, TCoordinates::gSHELF_HEIGHT);
    // The window reaches one light width past the shelf on both sides. With left 100, width 600
    // and light 10, it spans 90 to 710.
    shelf->setLogicalPoint(CPoint(TCoordinates::gSHELF_LEFT - TCoordinates::gLIGHT_WIDTH, top));
    shelf->setLogicalSize(
        CSize(TCoordinates::gSHELF_WIDTH + 2 * TCoordinates::gLIGHT_WIDTH, TCoordinates::gSHELF_HEIGHT));
    // Created hidden at one pixel; logicalResizeAndPos gives it its real place before ShowWindow,
    // so it does not flash in a corner.
    if (!shelf->Create(nullptr, "TShelfView", WS_CHILD, CRect(0, 0, 1, 1), this, kShelfId)) {
      delete shelf;
      continue;
    }
    shelf->put_BackgroundWnd(m_hWnd);
    addChild(shelf);
    shelf->logicalResizeAndPos(&dc);
    shelf->ShowWindow(SW_SHOW);
    m_shelves.push_back(shelf);
    shelf->rebuildBookIcons();
    if (m_placementMode)
      if (auto* selector = dynamic_cast<TCaseSelectorView*>(GetParent())) selector->markBook(true);
  }
}

// Reuses the shelf windows for the case now in m_case. Icons are detached while the shelf still
// has its old model, and rebuilt once the model and library flag are new.
void TCaseView::rebind() {
  loadPlate();
  updateToolTip();
  for (int i = 0; i < shelfCount(); ++i) {
    TModelPtr<TMediaContainerModel> model = shelfModel(m_case, i);
    if (!model) continue;
    m_shelves[i]->detachBookIcons();
    m_shelves[i]->setModel(model);
    m_shelves[i]->setLibraryFlag(m_libraryFlag);
    m_shelves[i]->rebuildBookIcons();
  }
  if (m_placementMode)
    if (auto* selector = dynamic_cast<TCaseSelectorView*>(GetParent())) selector->markBook(true);
}

TBookIcon* TCaseView::findBookIcon(TMediumModel* medium) {
  for (TShelfView* shelf : m_shelves)
    if (TBookIcon* icon = shelf->findBookIcon(medium)) return icon;
  return nullptr;
}

// Changes the case under a popup that covers the window, then shrinks the popup in four steps. The
// new case appears from the right when the index rises, from the left when it falls.
void TCaseView::switchToCase(int index) {
  if (index == m_index) return;
  m_slideSteps.clear();
  CRect client;
  GetClientRect(&client);
  CRect cover = client;
  ClientToScreen(&cover);
  const bool higher = index > m_index;
  auto* popup = new TBitmapBackgroundWnd;
  popup->SetStripOnRight(higher ? 1 : 0);
  popup->CreateEx(WS_EX_TOPMOST, AfxRegisterWndClass(0), nullptr, WS_POPUP, cover, nullptr, 0);
  TContextModel* context = TContextModel::gContext;
  // In other modes the popup stays hidden, but the steps still run and are recorded.
  m_coverShown = (context && context->getViewMode() == TContextModel::kBookStandMode) || m_libraryFlag == 2;
  if (m_coverShown) popup->ShowWindow(SW_SHOWNOACTIVATE);
  m_slideSteps.push_back(cover);

  SetActiveWindow();
  // Must precede rebind, which picks the plate by m_index.
  m_index = index;
  TModelPtr<TMediaLibraryModel> library;
  TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, &library, false);
  TModelPtr<TMediaCaseModel> bookCase;
  if (library) bookCase.Attach(static_cast<TMediaCaseModel*>(library->getContainerAt(index)));
  setModel(bookCase);
  rebind();
  // Taken after rebind, so the rectangle has the new plate's size.
  CRect plate = LPtoDP(getPlateRect());
  InvalidateRect(&plate);

  // Integer division: a width of 803 gives steps of 200 and leaves 3 pixels covered after the
  // fourth. The full redraw after the loop and the popup's destruction take care of them.
  const int step = client.Width() / 4;
  for (int i = 0; i < 4; ++i) {
    CRect uncovered;
    if (higher) {
      cover.right -= step;
      uncovered.SetRect(cover.right, cover.top, cover.right + step, cover.bottom);
    } else {
      cover.left += step;
      uncovered.SetRect(cover.left - step, cover.top, cover.left, cover.bottom);
    }
    popup->SetWindowPos(nullptr, cover.left, cover.top, cover.Width(), cover.Height(),
                        SWP_NOACTIVATE | SWP_NOZORDER);
    // The strip lies on the moving edge, so it is repainted at its new position after every
    // resize.
    CRect strip(0, 0, TBitmapBackgroundWnd::kStripWidth, cover.Height());
    if (higher) strip.OffsetRect(cover.Width() - TBitmapBackgroundWnd::kStripWidth, 0);
    popup->InvalidateRect(&strip);
    popup->UpdateWindow();
    // The cover is kept in screen coordinates, while RedrawWindow takes client ones.
    ScreenToClient(&uncovered);
    // RDW_UPDATENOW paints at once; a plain invalidation would wait until the loop had ended and
    // no slide would be seen.
    RedrawWindow(&uncovered, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    m_slideSteps.push_back(cover);
  }
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  popup->DestroyWindow();
  delete popup;
}

// ---- the current case ----

void TCaseView::onCaseChanged(int n, int o) {
  // A higher index plays 113, a lower one 112, an unchanged one nothing.
  const auto sound = [n, o] {
    if (n != o) TSoundManager::PlayFromResource(n > o ? 113 : 112);
  };
  if (m_inSelector && GetActiveViewMode() == TContextModel::kBookStandMode) {
    sound();
    return;
  }
  // Going from case 1 to 2, view 2 draws its frame and plays the sound, while view 1 just clears
  // its frame. The sound is therefore not doubled by the view being left.
  if (m_index == n) {
    m_item.setState(1);
    if (GetSafeHwnd()) {
      CClientDC dc(this);
      m_item.draw(&dc, gFrameColor, 1);
    }
    sound();
  } else if (m_index == o) {
    // Clearing the frame needs a full repaint, because the picture beneath it has to be drawn
    // again.
    m_item.setState(0);
    if (GetSafeHwnd()) Invalidate();
  }
}

// ---- the mouse ----

bool TCaseView::inNameRect(CPoint devicePoint) { return m_nameRect.PtInRect(DPtoLP(devicePoint)) != FALSE; }

// Asks the context for the change; the frame follows when the context reports it to onCaseChanged.
void TCaseView::OnLButtonDown(UINT, CPoint) {
  if (m_placementMode || m_libraryFlag != 1 || !TContextModel::gContext) return;
  TContextModel::gContext->setBookCase(m_index, false);
}

void TCaseView::OnLButtonDblClk(UINT, CPoint) {
  if (m_placementMode || !TContextModel::gContext) return;
  TContextModel::gContext->setViewMode(TContextModel::kBookStandMode, false);
}

void TCaseView::OnRButtonDown(UINT, CPoint point) {
  if (m_placementMode || !inNameRect(point)) return;
  // Set before the window is hidden and shown, so that the repaint leaves the name out and the
  // editor opens over a bare plate.
  m_renamePending = 1;
  ShowWindow(SW_HIDE);
  ShowWindow(SW_SHOW);
}

void TCaseView::OnRButtonUp(UINT, CPoint point) {
  if (m_placementMode || !inNameRect(point) || !m_renamePending) return;
  CRect area = LPtoDP(getPlateRect());
  area.InflateRect(2, 2);
  LOGFONT font{};
  m_font.GetLogFont(&font);
  // A member rather than a local, because the editor keeps its address after this method returns.
  m_editedName = m_case ? m_case->getName() : CString();
  auto* editor = new TInPlaceEdit(&m_editedName, &font);
  if (!editor->Create(WS_CHILD | WS_VISIBLE, area, this, kEditId)) delete editor;
}

void TCaseView::OnNameEdited() { PostMessage(WM_CASE_NAME_EDITED); }

void TCaseView::OnNameEditedNow() {
  m_renamePending = 0;
  // An empty text leaves the old name. The repaint below is needed even then, as the name was
  // hidden during the edit.
  if (!m_editedName.IsEmpty() && m_case) m_case->setName(m_editedName);
  CRect name = LPtoDP(m_nameRect);
  InvalidateRect(&name);
}

// ---- drags and drawing ----

DROPEFFECT TCaseView::OnDragOver(COleDataObject* data, DWORD, CPoint point) {
  // Moves the drag outline along, but takes no drop: the result is DROPEFFECT_NONE in every case.
  if (data && TBookSelection::gFormat && data->IsDataAvailable(TBookSelection::gFormat)) {
    ClientToScreen(&point);
    TLibraryManager::setDragSelection(data, point.x, point.y);
  }
  return DROPEFFECT_NONE;
}

void TCaseView::OnDragLeave() { TLibraryManager::eraseDragRects(); }

void TCaseView::OnDraw(CDC* dc) {
  if (gCasePicture && gCasePicture->getWidth() > 0) {
    const CRect all(0, 0, gCasePicture->getWidth(), gCasePicture->getHeight());
    gCasePicture->bit(dc, all, all, 1);
  }
  const CRect plate = getPlateRect();
  if (m_pPlate && m_pPlate->getWidth() > 0) m_pPlate->bit(dc, plate, CRect(CPoint(0, 0), plate.Size()), 1);
  if (!m_renamePending && m_case) {
    CRect text = plate;
    text.OffsetRect(0, -1);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 0, 0));
    CFont* before = dc->SelectObject(&m_font);
    CString name = m_case->getName();
    dc->DrawText(name, &text, kNameFlags);
    // The old font goes back in, since GDI cannot properly delete a font still selected into a
    // context.
    dc->SelectObject(before);
  }
  // Drawn last so that it lies over the picture and plate.
  if (m_item.getState()) m_item.draw(dc, gFrameColor, 1);
}

// ---- layout ----

STDMETHODIMP TCaseView::Constraint::ApplyConstraint(HDC) {
  TCaseView* view = m_pView;
  if (!view) return S_FALSE;
  CPoint& point = view->getDevicePoint();
  CSize& size = view->getDeviceSize();
  // A case at 10 with width 100 becomes 9 with width 102, one pixel more on both sides.
  if (view->m_inSelector) {
    point.x -= 1;
    size.cx += 2;
    return S_OK;
  }
  CWnd* parent = view->GetParent();
  TLogicalSpace* space = parent ? tomelo::ui::queryPart<TLogicalSpace>(parent) : nullptr;
  if (!space) return S_OK;
  const int i = view->m_index;
  // The first case has no left neighbour. The lookup expects the parent's children to stand in
  // index order.
  if (i >= 1 && i < space->childCount()) {
    CWnd* left = space->getChildAt(i - 1);
    if (TLogicalSpace* neighbour = left ? tomelo::ui::queryPart<TLogicalSpace>(left) : nullptr) {
      const int right = neighbour->getDevicePoint().x + neighbour->getDeviceSize().cx;
      // Must come before point.x changes. With the neighbour ending at 203 and this case at 200,
      // width 100, it becomes 203 with width 97: the right edge stays at 300 and rounding leaves
      // no gap or overlap.
      size.cx -= right - point.x;
      point.x = right;
      neighbour->Release();
    }
  }
  space->Release();
  return S_OK;
}
