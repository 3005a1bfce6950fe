// The library mode's view: the library picture with three empty cases drawn into it, the three case windows, the
// lights, the drag feedback over the picture and the commands that first leave library mode.
#include "Interface/Modes/TLibraryModeView.h"

#include "Control/TLControl.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TIndexModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Interface/Book/TBookBrowser.h"
#include "Interface/Book/TBrowserModeView.h"
#include "Interface/Main/TBookSelection.h"
#include "Interface/Modes/ModeViewTakeOvers.h"
#include "Interface/Modes/TBookIcon.h"
#include "Interface/Modes/TBrandingView.h"
#include "Interface/Modes/TCaseView.h"
#include "Interface/Modes/TLibraryManager.h"
#include "Interface/Utils/CResInfo.h"
#include "Interface/Utils/TCoordinates.h"
#include "Os/UserInterface/CDib.h"
#include "Os/Utils/TErr.h"
#include "Platform/Com/ComApi.h"

// Draws the library picture to the size of its logical space and sets three case windows on it, so
// the picture's size governs where cases, lights and banner stand. A book browser has to be taken
// over before the window is created, because OnCreate is what hides it and moves it under this
// view. Clicks on the lights change the current case in the global context, and commands switch
// the context's view mode before they act. Drags over the picture only move the rubber rectangles.
// On destruction the selection is stored for the views built next.
IMPLEMENT_DYNCREATE(TLibraryModeView, TTavuView)

BEGIN_MESSAGE_MAP(TLibraryModeView, TTavuView)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_LBUTTONDBLCLK()
  ON_COMMAND(15802, OnCloseBook)
  ON_COMMAND(15810, OnOpenCatalogIndex)
  ON_COMMAND(40015, OnOpenCatalogIndex)
  ON_COMMAND(15863, OnShowTrashOnTheStand)
  ON_COMMAND_RANGE(15812, 15815, OnOpenSystemBookOnTheStand)
END_MESSAGE_MAP()

namespace {
DWORD gHelpIDs[] = {0xE900, 0x80000001, 0, 0};
// Six words of two bytes: the common top, three left edges, then the common width and height, as
// readLights takes them.
constexpr DWORD kLightsRecordSize = 12;

TContextModel* context() { return TContextModel::gContext; }

void enterBookStand() {
  if (context()) context()->setViewMode(TContextModel::kBookStandMode, false);
}
}  // namespace

TLibraryModeView::TLibraryModeView() {
  m_nViewID = 301;
  m_nTitleID = 500;
  m_nViewMode = 1;
  m_pHelpIDs = gHelpIDs;
}

// OnDestroy normally has deleted the picture and cleared the pointer, so this does nothing then.
// The body runs before the members are destroyed, so a picture still present goes before the
// m_canvas bitmap it was built from.
TLibraryModeView::~TLibraryModeView() { delete m_pBackground; }

// Only a browser mode view gives up a browser; after any other view, or none, m_pTakenOver is null
// and OnCreate skips the move.
void TLibraryModeView::takeOverFrom(TTavuView* previous) {
  RecordTakeOver(this, previous);
  auto* browserView = dynamic_cast<TBrowserModeView*>(previous);
  m_pTakenOver = browserView ? browserView->releaseBookBrowser() : nullptr;
}

// Hands the browser over once: the pointer is cleared, so a second call gives null.
TBookBrowser* TLibraryModeView::takeBookBrowser() {
  TBookBrowser* browser = m_pTakenOver;
  m_pTakenOver = nullptr;
  return browser;
}

// The scaled width is cut to a whole number before it is multiplied, so each case starts exactly
// where the one before it ends. A scaled width of 200.7 counts as 200 and puts the cases 0, 200
// and 400 units right of gCASES_LEFT.
CRect TLibraryModeView::caseRect(int index) {
  const int width = int(TCoordinates::gCASE_WIDTH * TCoordinates::gXRATIO_BS2L);
  const int height = int(TCoordinates::gCASE_HEIGHT * TCoordinates::gYRATIO_BS2L);
  const int left = TCoordinates::gCASES_LEFT + index * width;
  return CRect(left, TCoordinates::gCASES_TOP, left + width, TCoordinates::gCASES_TOP + height);
}

// A look without the record, or with a short one, has no lights; the view is made all the same.
bool TLibraryModeView::readLights() {
  CResDataInfo record("LIBRARY_LIGHTS_POS");
  record.LoadInfo();
  if (!record.GetData(kLightsRecordSize)) {
    TL_TRACE(TErr::D_LOG, TErr::G_WAR, TErr::NO_ID,
             "The look pack's record %1 is missing or shorter than %2!d! bytes: the library has no lights.",
             "LIBRARY_LIGHTS_POS", int(kLightsRecordSize));
    return false;
  }
  const int top = record.GetWord(0), width = record.GetWord(4), height = record.GetWord(5);
  for (int i = 0; i < 3; ++i) m_lights[i] = CRect(CPoint(record.GetWord(1 + i), top), CSize(width, height));
  return true;
}

// The library picture with the three cases already drawn empty into it.
void TLibraryModeView::paintBackground() {
  TBackGround picture(kBackgroundId);
  // Without a picture m_pBackground stays null: OnCreate then falls back to a space of 1000 by
  // 750, and OnDraw paints nothing.
  if (picture.getWidth() <= 0) return;
  CClientDC client(this);
  CDC memory;
  memory.CreateCompatibleDC(&client);
  const int saved = memory.SaveDC();
  memory.SetMapMode(MM_TEXT);
  // The bitmap is made from the client DC because a new memory DC holds a monochrome bitmap, and
  // one compatible with that would lose the colours.
  m_canvas.CreateCompatibleBitmap(&client, picture.getWidth(), picture.getHeight());
  memory.SelectObject(&m_canvas);
  const CRect all(0, 0, picture.getWidth(), picture.getHeight());
  picture.bit(&memory, all, all, 1);
  TBackGround empty(kCasePictureId);
  for (int i = 0; i < 3; ++i) empty.stretchImage(&memory, caseRect(i), 0);
  // Restoring the DC selects its first bitmap again, which frees m_canvas for use elsewhere before
  // the DC is deleted.
  memory.RestoreDC(saved);
  memory.DeleteDC();
  m_pBackground = new TBackGround(&m_canvas);
}

int TLibraryModeView::OnCreate(LPCREATESTRUCT cs) {
  if (TTavuView::OnCreate(cs) == -1) return -1;
  if (m_pTakenOver) {
    // Windows destroys child windows along with their parent, so the browser outlives the old view
    // only by becoming a child of this one.
    m_pTakenOver->ShowWindow(SW_HIDE);
    m_pTakenOver->SetParent(this);
  }
  m_hasLights = readLights();
  paintBackground();
  const int width = m_pBackground && m_pBackground->getWidth() > 0 ? m_pBackground->getWidth() : 1000;
  const int height = m_pBackground && m_pBackground->getHeight() > 0 ? m_pBackground->getHeight() : 750;
  setLogicalSpace(width, height);
  setLogicalPoint(CPoint(0, 0));
  setLogicalSize(CSize(1000, 1000));
  setOpaque(FALSE);
  m_dropTarget.Register(this);

  TModelPtr<TMediaLibraryModel> library;
  TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, &library, false);
  CClientDC dc(this);
  // The mapping depends on the logical space set above, and the same DC then places the cases and
  // the banner.
  setDCMappingMode(&dc);
  for (int i = 0; i < 3; ++i) {
    auto* view = new TCaseView(1, i);
    TModelPtr<TMediaCaseModel> bookCase;
    // Without a library the case window is still made, with a null model.
    if (library) bookCase.Attach(static_cast<TMediaCaseModel*>(library->getContainerAt(i)));
    view->setModel(bookCase);
    const CRect area = caseRect(i);
    view->setLogicalSpace(TCoordinates::gCASE_WIDTH, TCoordinates::gCASE_HEIGHT);
    view->setLogicalPoint(area.TopLeft());
    view->setLogicalSize(area.Size());
    // The size of 1 by 1 is provisional; logicalResizeAndPos sets the real one from the logical
    // point and size. If creation fails, the slot in m_cases stays null, and getCase returns that
    // null.
    if (!view->Create(nullptr, "TCaseView", WS_CHILD, CRect(0, 0, 1, 1), this, kCaseId)) {
      delete view;
      continue;
    }
    addChild(view);
    view->logicalResizeAndPos(&dc);
    view->createShelves();
    m_cases[i] = view;
  }
  // Without a context the value -1 matches no case, so none is marked. The cases become visible
  // only in this second loop, once all of them are placed and have their shelves.
  const int current = context() ? context()->getBookCase() : -1;
  for (TCaseView* view : m_cases) {
    if (!view) continue;
    view->ShowWindow(SW_SHOW);
    if (view->getIndex() == current) view->getItem().setState(1, true);
  }
  createBranding(&dc);
  return 0;
}

// The banner between the bands around the cases, in the view's logical units.
void TLibraryModeView::createBranding(CDC* dc) {
  m_pBranding = new TLibraryBrandingList;
  if (!m_pBranding->isEnabled()) return;
  const CSize size = getLogicalSpace();
  const int caseBottom = TCoordinates::gCASES_TOP + caseRect(0).Height();
  const int casesRight = caseRect(2).right;
  // The four bands lie left of, above, right of and below the cases. Each runs the full height or
  // width of the view, so they overlap in the corners. With a space 750 high and cases ending at
  // 650, the lowest band covers 650 to 750.
  m_pBranding->createViews(CRect(0, 0, size.cx, size.cy), CRect(0, 0, TCoordinates::gCASES_LEFT, size.cy),
                           CRect(0, 0, size.cx, TCoordinates::gCASES_TOP), CRect(casesRight, 0, size.cx, size.cy),
                           CRect(0, caseBottom, size.cx, size.cy), this);
  for (int i = 0; i < m_pBranding->getCount(); ++i) {
    TBrandingView* view = m_pBranding->getView(i);
    addChild(view);
    view->logicalResizeAndPos(dc);
  }
}

void TLibraryModeView::OnDestroy() {
  // WM_DESTROY reaches a parent before its children are destroyed, so the selected book windows
  // still exist here and their models can be stored. Later they would fail the IsWindow test.
  TLibraryManager::storeSelection();
  if (m_pBranding) {
    // The banner's views leave the child list first, so the list holds none of them when
    // destroyViews runs.
    for (int i = 0; i < m_pBranding->getCount(); ++i) removeChild(m_pBranding->getView(i));
    m_pBranding->destroyViews();
    delete m_pBranding;
    m_pBranding = nullptr;
  }
  delete m_pBackground;
  m_pBackground = nullptr;
  TTavuView::OnDestroy();
}

void TLibraryModeView::OnDraw(CDC* dc) {
  if (!m_pBackground || m_pBackground->getWidth() <= 0) return;
  const CRect all(0, 0, m_pBackground->getWidth(), m_pBackground->getHeight());
  m_pBackground->bit(dc, all, all, 1);
}

// ---- the lights ----

int TLibraryModeView::hitTestLight(CPoint point) {
  if (!m_hasLights) return -1;
  for (int i = 0; i < 3; ++i)
    if (LPtoDP(m_lights[i]).PtInRect(point)) return i;
  return -1;
}

void TLibraryModeView::OnLButtonDown(UINT, CPoint point) {
  m_nPressedLight = hitTestLight(point);
  if (m_nPressedLight != -1) return;
  TModelPtr<TBookModel> book;
  if (context()) context()->getBook(&book);
  // The current book's window has to be found before the selection is emptied, since
  // getSelectedBookIcon searches that selection. A click beside the lights thus reduces the
  // selection to the current book, or to nothing if that book was not selected.
  TBookIcon* current = TLibraryManager::getSelectedBookIcon(book);
  TLibraryManager::emptyBookSelection();
  if (current) TLibraryManager::addBookInSelection(current);
}

void TLibraryModeView::OnLButtonUp(UINT, CPoint point) {
  const int light = hitTestLight(point);
  // The release counts only on the light that was pressed: pressing light 0 and releasing on light
  // 2 changes nothing. The test for -1 is needed because a press and release both outside the
  // lights would also compare equal.
  if (light != -1 && light == m_nPressedLight && context()) context()->setBookCase(light, false);
  m_nPressedLight = -1;
}

// The first click of the pair has already made the light's case current. Clearing the pressed
// light makes the button release that follows the double click do nothing.
void TLibraryModeView::OnLButtonDblClk(UINT, CPoint point) {
  if (hitTestLight(point) != -1) enterBookStand();
  m_nPressedLight = -1;
}

// ---- drags ----

DROPEFFECT TLibraryModeView::OnDragOver(COleDataObject* data, DWORD, CPoint point) {
  if (data && TBookSelection::gFormat && data->IsDataAvailable(TBookSelection::gFormat)) {
    // setDragSelection expects screen coordinates, while the drop target passes client ones.
    ClientToScreen(&point);
    TLibraryManager::setDragSelection(data, point.x, point.y);
  }
  // The picture itself takes no drop; the drag is followed only to draw its rectangles.
  return DROPEFFECT_NONE;
}

void TLibraryModeView::OnDragLeave() { TLibraryManager::eraseDragRects(); }

// Entering counts as a first move, so the rectangles appear without waiting for the next one.
DROPEFFECT TLibraryModeView::DropTarget::OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) {
  return OnDragOver(wnd, data, keyState, point);
}

DROPEFFECT TLibraryModeView::DropTarget::OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) {
  auto* view = dynamic_cast<TLibraryModeView*>(wnd);
  return view ? view->OnDragOver(data, keyState, point) : DROPEFFECT_NONE;
}

void TLibraryModeView::DropTarget::OnDragLeave(CWnd* wnd) {
  if (auto* view = dynamic_cast<TLibraryModeView*>(wnd)) view->OnDragLeave();
}

// ---- commands ----

// The catalog becomes the current book in book mode, opened at its index when a book controller can be made.
void TLibraryModeView::OnOpenCatalogIndex() {
  TModelPtr<TMediaLibraryModel> library;
  TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, &library, false);
  TModelPtr<TMediumModel> medium;
  if (library) medium.Attach(library->getSystemBook(TMediaLibraryModel::CATALOG_BOOK));
  // The catalog pointer borrows the reference held by medium, which lasts until this method
  // returns.
  auto* catalog = dynamic_cast<TBookModel*>(static_cast<TMediumModel*>(medium));
  if (!catalog || !context()) return;
  // The book is set before the mode, so book mode begins with the catalog as its current book.
  context()->setBook(catalog, false);
  context()->setViewMode(TContextModel::kBookMode, false);
  TModelPtr<TIndexModel> index;
  index.Attach(catalog->getIndex());
  CComPtr<IBookControler> controler;
  if (FAILED(CoCreateInstance(CLSID_TBookControler, nullptr, CLSCTX_ALL, IID_IBookControler,
                              reinterpret_cast<void**>(&controler))) ||
      !controler)
    return;
  controler->Execute(15, 1, tlcontrol::modelVariant(static_cast<TIndexModel*>(index)));
}

// The mode changes first, so the inherited command runs with the context already in book stand
// mode; the handler below keeps the same order.
void TLibraryModeView::OnShowTrashOnTheStand() {
  enterBookStand();
  OnShowTrash();
}

void TLibraryModeView::OnOpenSystemBookOnTheStand(UINT id) {
  enterBookStand();
  OnOpenSystemBook(id);
}
