// The page tools page: the trash button's picture by the trash chapter, drops into the trash, the colour menus
// of the annotation buttons, sticker drags and the enabling of the annotation buttons by the selected page.
#include "Interface/System/Panel/CToolsPanelView.h"

#include <cstring>

#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/Models/TTrash.h"
#include "Interface/Main/TBookSelection.h"
#include "Interface/Main/TDragAndDropAnnotationData.h"
#include "Interface/Main/TDragAndDropPageData.h"
#include "Interface/Main/TOleDataObject.h"
#include "Interface/System/Panel/CFilePanelView.h"
#include "Interface/System/Panel/CIconView.h"
#include "Interface/Utils/TBookUtils.h"
#include "Interface/Utils/TInterfaceUtils.h"
#include "Os/UserInterface/TCustomPalette.h"
#include "Os/Utils/TSound.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/Win32/GlobalMemory.h"

// Page of tools for the trash and for annotations. A listener on the trash chapter keeps the trash
// button's picture current, while book, page and mode events all end in enableAnnotations. The
// context menu works in two steps: OnContextMenu remembers the button, and the chosen command
// later comes through OnCommand to setContextColour. Dragging a sticker or keyword button out
// starts an OLE drag from here, and pages or books dropped on the trash button are put in the
// trash.
BEGIN_MESSAGE_MAP(CToolsPanelView, CPanelView)
  ON_WM_CREATE()
  ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

namespace {

constexpr int kTrash = 40012, kIndex = 40015, kHighlighter = 40038, kSticker = 40039, kKeyword = 40040;
const CPanelView::Forward kForwards[] = {
    {kIndex, 15810}, {kHighlighter, 15808}, {kSticker, 15809}, {40041, 40041}, {0, 0},
};
constexpr UINT kShowTrash = 15863, kEmptyTrash = 15864, kShowTrashItem = 15830, kEmptyTrashItem = 15831;
constexpr UINT kTrashMenu = 160, kHighlighterMenu = 161, kStickerMenu = 153;
constexpr UINT kStickerSound = 104;
constexpr LONG kOwnDisplay = 0x101C;

// The colour of each colour-menu command.
struct ColourCommand {
  UINT command;
  int colour;
};
// Menu commands run downwards as the colours run upwards, so the pairs are listed instead of
// computed.
constexpr ColourCommand kColours[] = {{15795, 1}, {15794, 2}, {15793, 3}, {15792, 4}, {15798, 255}};

bool isPlainPage(TPageModel* page) { return page && page->getModelName() == T_PAGE_MODEL_NAME; }

bool takesHighlight(TPageModel* page) {
  if (!isPlainPage(page)) return false;
  TModelPtr<TPropertyObjectModel> properties;
  properties.Attach(page->getDefaultProperty(false));
  // Starting at 0 means a page without properties takes highlights.
  LONG behaviour = 0;
  if (properties) properties->getLong("Behaviour", behaviour);
  // All the bits of the mask must be set to refuse highlights: 0x101C refuses, while 0x1000 alone
  // does not.
  return (behaviour & kOwnDisplay) != kOwnDisplay;
}

}  // namespace

void CTrashListener::propertyChange(TPropertyChangeEvent* event) {
  if (!isValid() || !m_pPage || !event || !event->getPropertyName()) return;
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  const char* name = event->getPropertyName();
  // Only these four events can change whether the trash is empty, so others leave the button
  // alone.
  if (!strcmp(name, "Chapter: Add Page") || !strcmp(name, "Chapter: Insert Page") ||
      !strcmp(name, "Chapter: Remove Page") || !strcmp(name, "Chapter: Remove Page At"))
    m_pPage->UpdateTrashButton();
}

CToolsPanelView::CToolsPanelView(int width, int height, int backgroundId) : CPanelView(width, height, backgroundId) {
  // The trash comes with a reference that the destructor releases. Without a trash no listener is
  // made, and both the destructor and UpdateTrashButton return early.
  TBookUtils::getTrash(&m_pTrash);
  if (!m_pTrash) return;
  m_pTrashListener = new CTrashListener(this);
  m_pTrash->addPropertyChangeListener(m_pTrashListener);
}

CToolsPanelView::~CToolsPanelView() {
  if (!m_pTrash) return;
  // The listener is taken off while the trash is still held; releasing first could leave the call
  // on a dead object.
  m_pTrash->removePropertyChangeListener(m_pTrashListener);
  m_pTrashListener->invalidate();
  m_pTrash->release();
  m_pTrash = nullptr;
}

int CToolsPanelView::OnCreate(LPCREATESTRUCT cs) {
  if (CPanelView::OnCreate(cs) == -1) return -1;
  makeButtons(m_buttons);
  // Each annotation button with a colour property starts in its stored colour; this needs the
  // buttons made just above.
  for (const auto& [id, property] : m_colorProperties)
    if (CIconView* button = GetButton(id)) button->SetFilter(button->GetFilter(property));
  UpdateTrashButton();
  return 0;
}

void CToolsPanelView::UpdateTrashButton() {
  CIconView* trash = GetButton(kTrash);
  // The button is missing before OnCreate has made it, and trash events may already arrive then.
  if (!trash || !m_pTrash) return;
  // Picture 5 stands for a trash with at least one page, picture 0 for an empty one.
  trash->SetStatePicture(m_pTrash->getPageCount() > 0 ? 5 : 0);
  trash->Invalidate();
}

// ---- commands ----

BOOL CToolsPanelView::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (forwardClick(kForwards, wParam, lParam)) return TRUE;
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  // With a non-zero lParam the message comes from the button itself. Every notification of the
  // trash button ends here, even those that do nothing.
  if (lParam && id == kTrash) {
    if (code == BN_CLICKED) TInterfaceUtils::deleteToTrash();
    else if (code == BN_DOUBLECLICKED) forward(kShowTrash);
    return TRUE;
  }
  // Commands of the popup menus have lParam 0, which tells them from button clicks.
  if (!lParam) {
    if (id == kShowTrashItem || id == kEmptyTrashItem) {
      forward(id == kShowTrashItem ? kShowTrash : kEmptyTrash);
      return TRUE;
    }
    for (const ColourCommand& c : kColours)
      if (c.command == id) {
        setContextColour(c.colour);
        return TRUE;
      }
  }
  return CPanelView::OnCommand(wParam, lParam);
}

void CToolsPanelView::setContextColour(int colour) {
  // Forgetting the button after use means a colour command without a fresh context menu changes
  // nothing.
  if (!m_pContextButton) return;
  m_pContextButton->SetFilter(colour);
  m_pContextButton = nullptr;
  if (CColorPaletteHook::GetPalette()) Invalidate();
}

void CToolsPanelView::OnContextMenu(CWnd* wnd, CPoint point) {
  if (!wnd || !wnd->IsKindOf(RUNTIME_CLASS(CIconView)) || wnd->GetParent() != this) return;
  auto* button = static_cast<CIconView*>(wnd);
  // Kept for the colour command, which arrives as a separate message after the menu closes. If the
  // menu is dismissed, the next one overwrites it.
  m_pContextButton = button;
  UINT menuId = 0;
  switch (button->GetDlgCtrlID()) {
    case kTrash: menuId = kTrashMenu; break;
    case kHighlighter: menuId = kHighlighterMenu; break;
    case kSticker:
    case kKeyword: menuId = kStickerMenu; break;
    default: Default(); return;
  }
  CMenu menu;
  if (!menu.LoadMenu(menuId)) return;
  CMenu* popup = menu.GetSubMenu(0);
  if (!popup) return;
  if (menuId != kTrashMenu) {
    // Colours count from 1 and menu positions from 0: colour 3 checks position 2. Colour 0 gives
    // -1 and checks nothing, and 255 gives 254, beyond the end of a short menu.
    const int position = button->GetFilter() - 1;
    if (position >= 0 && position < int(popup->GetMenuItemCount()))
      popup->CheckMenuItem(UINT(position), MF_BYPOSITION | MF_CHECKED);
  }
  popup->TrackPopupMenu(TPM_LEFTBUTTON, point.x, point.y, this);
}

// ---- annotations ----

void CToolsPanelView::enableAnnotations(TPageModel* page) {
  enable(kSticker, isPlainPage(page));
  enable(kHighlighter, takesHighlight(page));
}

void CToolsPanelView::OnBookChanged(TBookModel* oldBook, TBookModel* newBook) {
  TModelPtr<TPageModel> selected;
  // In library mode the selection stays null, so both annotation buttons are disabled even if the
  // book has a selected page.
  if (newBook && viewMode() != TContextModel::kLibraryMode) newBook->getSelectedPage(&selected);
  enableAnnotations(selected);
  CPanelView::OnBookChanged(oldBook, newBook);
}

void CToolsPanelView::OnSelectedPageChanged(TPageModel* page) { enableAnnotations(page); }

void CToolsPanelView::OnViewModeChanged(int mode) {
  TModelPtr<TBookModel> book;
  book.Attach(currentBook());
  TModelPtr<TPageModel> selected;
  // The mode from the event decides here, not a new query of the context.
  if (book && mode != TContextModel::kLibraryMode) book->getSelectedPage(&selected);
  enableAnnotations(selected);
}

void CToolsPanelView::OnBeginButtonDrag(int controlId, HWND button) {
  if (controlId != kSticker && controlId != kKeyword) return;
  CWnd* wnd = CWnd::FromHandle(button);
  CIconView* icon = wnd && wnd->IsKindOf(RUNTIME_CLASS(CIconView)) ? static_cast<CIconView*>(wnd) : nullptr;
  // The button's current colour travels with the annotation; 255 is the largest of the menu's
  // colours and still fits the byte.
  auto* annotation = new TDragAndDropAnnotationData(BYTE(icon ? icon->GetFilter() : 0));
  // The record's address, pointer-sized: the receiver reads it during the drop, in this process.
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof(TDragAndDropAnnotationData*));
  if (!block) {
    delete annotation;
    return;
  }
  if (auto* slot = static_cast<TDragAndDropAnnotationData**>(::GlobalLock(block))) {
    *slot = annotation;
    ::GlobalUnlock(block);
  }
  auto* source = new COleDataSource;
  // The data source takes over the memory block, so it is not freed here. The format tells the
  // receiver whether a sticker or a keyword is coming.
  source->CacheGlobalData(controlId == kSticker ? TDragAndDropAnnotationData::gStickerFormat
                                                : TDragAndDropAnnotationData::gKeywordFormat,
                          block);
  TSoundManager::PlayFromResource(kStickerSound);
  // The call returns only when the drag has ended by drop or cancel, so the annotation may be
  // deleted below but not sooner.
  source->DoDragDrop(DROPEFFECT_MOVE);
  // The source is a reference-counted COM object, so it is released and not deleted.
  source->InternalRelease();
  delete annotation;
}

// ---- the trash ----

DROPEFFECT CToolsPanelView::dragEffect(int controlId, TOleDataObject* data) {
  // Called on entering and on every move, so the cursor shows a move only over the trash button.
  if (controlId != kTrash || !data) return DROPEFFECT_NONE;
  // Page data settles the answer by itself: if it cannot be trashed, the book format is not tried.
  if (TOleDataObject::CF_TOMELO_PAGE && data->IsDataAvailable(TOleDataObject::CF_TOMELO_PAGE)) {
    TDragAndDropPageData* pages = data->GetPageData();
    return pages && pages->isTrashable() ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
  }
  if (TBookSelection::gFormat && data->IsDataAvailable(TBookSelection::gFormat)) return DROPEFFECT_MOVE;
  return DROPEFFECT_NONE;
}

DROPEFFECT CToolsPanelView::OnPanelDragEnter(int controlId, TOleDataObject* data, DWORD, CPoint) {
  return dragEffect(controlId, data);
}

DROPEFFECT CToolsPanelView::OnPanelDragOver(int controlId, TOleDataObject* data, DWORD, CPoint) {
  return dragEffect(controlId, data);
}

bool CToolsPanelView::OnPanelDrop(int controlId, TOleDataObject* data, DROPEFFECT, CPoint) {
  if (controlId != kTrash || !data) return false;
  // A book selection ends the drop with true, even if its icon list is null or empty; icons
  // without a model are passed over.
  if (TBookSelection* books = DraggedBooks(data)) {
    // The trash plays the book sound itself, once a book.
    TTrash trash;
    if (TPtrArray* icons = books->getDDIconList())
      for (int i = 0; i < int(icons->GetSize()); ++i)
        if (auto* icon = static_cast<TDDIcon*>(icons->GetAt(i)))
          if (TBookModel* book = icon->getModel()) trash.putInTrash(book);
    return true;
  }
  TDragAndDropPageData* pages =
      TOleDataObject::CF_TOMELO_PAGE && data->IsDataAvailable(TOleDataObject::CF_TOMELO_PAGE) ? data->GetPageData()
                                                                                             : nullptr;
  if (!pages || !pages->isMovable()) return false;
  // The trash plays the page sound itself, once a page.
  TTrash trash;
  for (long i = 0; i < pages->getPageCount(); ++i) {
    // Declared inside the loop so that each page's reference is released before the next page is
    // fetched.
    TModelPtr<TPageModel> page;
    pages->getPageAt(i, &page);
    if (page) trash.putInTrash(page);
  }
  return true;
}
