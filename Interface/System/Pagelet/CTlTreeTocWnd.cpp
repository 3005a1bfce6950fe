// The table of contents over page models: items bound to pages, the image lists all such trees share, and the window
// that keeps its rows current from model events, drags, opens and deletes pages.
#include "Interface/System/Pagelet/CTlTreeTocWnd.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>

#include "Control/TLControl.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Data/Models/TTrash.h"
#include "Interface/Main/TDragAndDropPageData.h"
#include "Interface/Main/TOleDataObject.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Interface/Utils/CResInfo.h"
#include "Interface/Utils/TRemoveChoiceDlg.h"
#include "Os/UserInterface/CProgressPane.h"
#include "Os/UserInterface/TCustomPalette.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TTomeloKeyController.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/MfcWin/AfxFrame.h"
#include "Platform/Win32/GlobalMemory.h"

namespace {

constexpr UINT kDeleteTitle = 571;
constexpr UINT kProgressCancel = 65;
constexpr UINT kProgressStep = 572;
constexpr long kDeleteAnimation = 3;
constexpr UINT kEditDelete = 15807;
constexpr char kAnnotationVisibility[] = "Annotation_Visibility";
// The controler may be served from this process or from a separate local server process, so a call
// on it can cross a process boundary.
constexpr CLSCTX kControlerContext = CLSCTX(CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER);
// The keys the table-of-contents accelerators turn into commands 32821 on, in command order.
constexpr UINT kFirstTocKey = 32821;
// The position in this array is the command offset: command 32824 is 32821 + 3 and stands for
// VK_RIGHT. The command range in the message map takes its end from the array's size, so a key
// added here must have its accelerator command at the same offset.
constexpr UINT kTocKeys[] = {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_HOME, VK_END, VK_RETURN, VK_ADD, VK_SUBTRACT};
// AddRef loads these in order into both lists, so a position here is the image index that the
// CTlTocImageLists constants name. Reordering the array without those constants changes which
// picture a row shows.
const UINT kIcons[] = {21351, 21353, 21357, 21377, 21355, 21444, 21612, 21611};

// The lists hold images only while `references` is above zero. The first AddRef fills them and the
// last Release empties them.
struct SharedLists {
  int references = 0;
  CImageList small, large;
};

SharedLists& shared() {
  static SharedLists lists;
  return lists;
}

// The hidden flag of a page's annotations: the BOOL field present and false.
BYTE hiddenFlag(TPropertyObjectModel* properties) {
  bool visible = true;
  // getBool must run before `visible` is read, and the && order ensures it. Without properties, or
  // without the field, the result is 0, so annotations count as shown by default.
  return properties && properties->getBool(kAnnotationVisibility, visible) && !visible ? 1 : 0;
}

// The creation result is not reported separately: on failure the returned pointer is empty, so
// callers must test it before use.
CComPtr<IBookControler> bookControler() {
  CComPtr<IBookControler> controler;
  controler.CoCreateInstance(CLSID_TBookControler, nullptr, kControlerContext);
  return controler;
}

}  // namespace

// ---- CTlTocImageLists ----

void CTlTocImageLists::AddRef() {
  SharedLists& lists = shared();
  // The count is raised before the return, so every call needs its own Release. With the count at
  // 0 the lists are built; at 1 or more the call just adds a user.
  if (lists.references++ > 0) return;
  const int smallSize = ::GetSystemMetrics(SM_CXSMICON), largeSize = ::GetSystemMetrics(SM_CXICON);
  lists.small.Create(smallSize, smallSize, ILC_COLOR24 | ILC_MASK, 3, 1);
  lists.large.Create(largeSize, largeSize, ILC_COLOR24 | ILC_MASK, 3, 1);
  // Each icon goes into both lists in the same step, which keeps one index valid for the small and
  // the large size.
  for (UINT id : kIcons) {
    HICON icon = TLLoadIcon(id);
    lists.small.Add(icon);
    lists.large.Add(icon);
  }
  // Overlay 1 refers to the image at index HIDDEN, so it can be set only after the loop has added
  // that image.
  lists.small.SetOverlayImage(HIDDEN, 1);
  lists.large.SetOverlayImage(HIDDEN, 1);
}

void CTlTocImageLists::Release() {
  SharedLists& lists = shared();
  // A Release with no reference left does nothing, which keeps the count from going negative. From
  // 2 it drops to 1 and the lists stay; from 1 it drops to 0 and they are deleted.
  if (lists.references == 0 || --lists.references > 0) return;
  lists.small.DeleteImageList();
  lists.large.DeleteImageList();
}

// The pointer leads into the static object and is shared by all users. The caller must not delete
// it, and needs its own AddRef for as long as a control uses the list.
CImageList* CTlTocImageLists::GetSmall() { return shared().references ? &shared().small : nullptr; }
CImageList* CTlTocImageLists::GetLarge() { return shared().references ? &shared().large : nullptr; }
int CTlTocImageLists::GetReferences() { return shared().references; }

void CTlTocImageLists::SetBkColor(COLORREF colour) {
  // A colour set before the first AddRef is dropped, not remembered for the lists built later.
  if (!shared().references) return;
  shared().small.SetBkColor(colour);
  shared().large.SetBkColor(colour);
}

// ---- CTlModelItem ----

CTlModelItem::CTlModelItem(CTlTreeCtrl* tree, CTlTreeTocWnd* owner, TPageModel* model)
    : CTlTreeItem(tree), m_model(model), m_owner(owner) {
  // Attach takes over the reference the getter hands out instead of adding another. Without a
  // model the properties stay null, and AddItemListeners then skips the property listener.
  m_properties.Attach(model ? model->getDefaultProperty(true) : nullptr);
}

CTlModelItem::~CTlModelItem() {
  if (m_owner && GetHandle()) {
    auto& items = m_owner->ItemMap();
    // The entry is erased only if it still names this item. When the same page has been inserted a
    // second time, the map already points to the newer item, and the death of the older record
    // must not make that one unfindable.
    if (auto at = items.find(m_model); at != items.end() && at->second == GetHandle()) items.erase(at);
  }
  DelChapterListener();
  // A page listener exists only if AddItemListeners found a model, so m_model needs no null test
  // here. The listener is unsubscribed first and then invalidated.
  if (m_pageListener) {
    m_model->removePropertyChangeListener(m_pageListener);
    m_pageListener->invalidate();
  }
  if (m_propertyListener) {
    if (m_properties) m_properties->removePropertyChangeListener(m_propertyListener);
    m_propertyListener->invalidate();
  }
}

// Number and title are stored apart: a number "2.1" and the title "Intro" give "2.1.  Intro". A
// title change can therefore rewrite column 0 alone, and GetText(0) stays the bare title.
CString CTlModelItem::GetLabel() { return m_prefix + GetText(0); }

void CTlModelItem::SetValue(int column, int value) {
  // Writing the position also refreshes the number in front of the label, read from the model and
  // not from `value`. After a renumbering, column 1 has to be written again, even with an
  // unchanged value, or the label keeps its old number.
  if (column == 1 && m_model) m_prefix = m_model->getNumber().toString() + ".  ";
  CTlTreeItem::SetValue(column, value);
}

void CTlModelItem::SetHandle(HTREEITEM item) {
  CTlTreeItem::SetHandle(item);
  // This is where a page becomes findable through FindItem. A later item for the same page
  // replaces the entry, and a null handle is never entered.
  if (m_owner && item) m_owner->ItemMap()[m_model] = item;
}

bool CTlModelItem::IsContainer() { return m_model && m_model->isKindOf(T_CHAPTER_MODEL_NAME); }

// Chapters are ruled out first, so a record is never both container and special.
bool CTlModelItem::IsSpecial() { return !IsContainer() && hasSpecialPageBehaviour(m_model); }

void CTlModelItem::AddChapterListener() {
  // A second call keeps the existing listener, so one record never subscribes twice. The listener
  // is given the window's handle, so the owner's window must already exist.
  if (m_chapterListener || !m_model || !m_owner) return;
  m_chapterListener = ListenToChapter(m_owner->GetSafeHwnd(), m_model);
}

// StopListening also sets the member to null, so a repeated call returns at once and
// AddChapterListener can subscribe again later.
void CTlModelItem::DelChapterListener() { StopListening(m_model, m_chapterListener); }

void CTlModelItem::AddItemListeners() {
  if (!m_model || !m_owner) return;
  HWND window = m_owner->GetSafeHwnd();
  if (!m_pageListener) {
    m_pageListener = new TTocPageListener(window);
    m_model->addPropertyChangeListener(m_pageListener);
  }
  // The two listeners are guarded separately: a record without properties still gets its page
  // listener. The property listener is also given the page, because the object it watches is the
  // property set and not the page itself.
  if (!m_propertyListener && m_properties) {
    m_propertyListener = new TTocPropertyListener(window, m_model);
    m_properties->addPropertyChangeListener(m_propertyListener);
  }
}

// ---- CTlBookItem ----

CTlBookItem::CTlBookItem(CTlTreeCtrl* tree, CTlTreeTocWnd* owner, TBookModel* book)
    : CTlTreeItem(tree), m_book(book), m_owner(owner) {
  // A blank leader character leaves book rows without the dots that page rows draw towards the
  // next column.
  m_leader = ' ';
}

CTlBookItem::~CTlBookItem() {
  if (!m_owner || !GetHandle()) return;
  auto& groups = m_owner->GroupMap();
  // As with pages, the entry goes only if it still belongs to this item, so a newer row for the
  // same book stays registered.
  if (auto at = groups.find(m_book); at != groups.end() && at->second == GetHandle()) groups.erase(at);
}

void CTlBookItem::SetHandle(HTREEITEM item) {
  CTlTreeItem::SetHandle(item);
  if (m_owner && item) m_owner->GroupMap()[m_book] = item;
}

// A book counts as a container only once it has a handle and children in the tree, whereas for a
// page the model's type decides.
bool CTlBookItem::IsContainer() { return GetHandle() && m_tree->ItemHasChildren(GetHandle()); }

// ---- TocMessageModels ----

TocMessageModels::~TocMessageModels() {
  // Each message carries up to two model references, and this gives them back. A handler builds
  // exactly one such object from its parameters, before any early return; building two would
  // release the same references twice.
  if (first) first->release();
  if (second) second->release();
}

// ---- CTlTreeTocWnd ----

BEGIN_MESSAGE_MAP(CTlTreeTocWnd, CTlTreeWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_COMMAND(kEditDelete, OnEditDel)
  ON_COMMAND(ID_OPEN_ITEM, OpenItem)
  ON_MESSAGE(WM_TOC_REMOVE_PAGE, OnChapterRemovePageMessage)
  ON_MESSAGE(WM_TOC_ADD_PAGE, OnChapterAddPageMessage)
  ON_MESSAGE(WM_TOC_ADD_ANNOTATION, OnAddAnnotation)
  ON_MESSAGE(WM_TOC_REMOVE_ANNOTATION, OnRemoveAnnotation)
  ON_MESSAGE(WM_TOC_SET_TITLE, OnSetTitle)
  ON_MESSAGE(WM_TOC_PAGE_DESTROYED, OnPageDestroyed)
  ON_MESSAGE(WM_TOC_BOOK_ADD_PAGE, OnBookMessage)
  ON_MESSAGE(WM_TOC_BOOK_REMOVE_PAGE, OnBookMessage)
  ON_MESSAGE(WM_TOC_BOOK_DESTROYED, OnBookMessage)
  ON_MESSAGE(WM_TOC_ANNOTATION_VISIBILITY, OnAnnotationVisibility)
  ON_MESSAGE(WM_TOC_HIDE_ANNOTATIONS, OnHideAnnotations)
  ON_MESSAGE(WM_TOC_SHOW_ANNOTATIONS, OnShowAnnotations)
  ON_COMMAND_RANGE(kFirstTocKey, kFirstTocKey + std::size(kTocKeys) - 1, OnTocKey)
END_MESSAGE_MAP()

CTlTreeTocWnd::CTlTreeTocWnd() = default;

// OnDestroy normally leaves this null. The delete covers an object whose window never went through
// OnDestroy.
CTlTreeTocWnd::~CTlTreeTocWnd() { delete m_paletteHook; }

int CTlTreeTocWnd::OnCreate(LPCREATESTRUCT create) {
  // Returning -1 makes the window creation fail. Nothing of this class has been set up yet, so
  // there is nothing to undo.
  if (CTlTreeWnd::OnCreate(create) == -1) return -1;
  m_paletteHook = new CColorPaletteHook;
  m_paletteHook->HookWindow(this);
  if (CPalette* palette = CColorPaletteHook::GetPalette()) SetPalette(static_cast<HPALETTE>(palette->GetSafeHandle()));
  m_dropTarget.Register(this);
  return 0;
}

void CTlTreeTocWnd::OnDestroy() {
  // The member is cleared before the hook is deleted, so the destructor cannot delete it again.
  // The hook must let go of the window before it is freed.
  if (CColorPaletteHook* hook = std::exchange(m_paletteHook, nullptr)) {
    hook->HookWindow(static_cast<HWND>(nullptr));
    delete hook;
  }
  m_dropTarget.Revoke();
  // Model messages still queued would never give their references back.
  MSG pending;
  // The range covers twelve consecutive codes, as many as the message map has WM_TOC entries; a
  // message added beyond it must widen the range. The queue is emptied before the base class runs,
  // while m_hWnd is still set.
  while (::PeekMessage(&pending, m_hWnd, WM_TOC_REMOVE_PAGE, WM_TOC_REMOVE_PAGE + 11, PM_REMOVE))
    TocMessageModels released(pending.wParam, pending.lParam);
  CTlTreeWnd::OnDestroy();
}

// Returns null for a null page, a page without a book, or an insertion the tree refuses. In the
// last case the record's destructor takes its listeners off again.
HTREEITEM CTlTreeTocWnd::InsertModelItem(TPageModel* page, HTREEITEM parent, HTREEITEM after) {
  if (!page) return nullptr;
  TModelPtr<TBookModel> book;
  book.Attach(page->getBook());
  if (!book) return nullptr;
  auto item = std::make_unique<CTlModelItem>(&m_tree, this, page);
  item->SetText(0, page->getTitle());
  // Besides storing the position that SortByPosition compares, this builds the number prefix of
  // the label.
  item->SetValue(1, book->getPagePosition(page));
  LONG annotations = 0;
  page->getSubAnnotationsCount(annotations, false);
  // Column 2 holds an image index, and -1 means no image. OnAddAnnotation and OnRemoveAnnotation
  // switch between the same two values.
  item->SetValue(2, annotations > 0 ? CTlTocImageLists::ANNOTATIONS : -1);
  item->SetFlag(2, hiddenFlag(item->GetProperties()));
  const bool chapter = page->isKindOf(T_CHAPTER_MODEL_NAME);
  if (chapter) item->AddChapterListener();
  item->AddItemListeners();

  TVINSERTSTRUCT insert{};
  insert.hParent = parent;
  insert.hInsertAfter = after;
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_PARAM;
  // The native item stores no text but asks for it when needed, so the label can come from the
  // record and follow its changes.
  insert.item.pszText = LPSTR_TEXTCALLBACK;
  insert.item.iImage = insert.item.iSelectedImage = chapter ? CTlTocImageLists::CHAPTER : CTlTocImageLists::PAGE;
  // A chapter claims children from the start, so it shows its expand button even though no child
  // row has been inserted yet.
  insert.item.cChildren = chapter ? 1 : 0;
  insert.item.lParam = reinterpret_cast<LPARAM>(item.get());
  HTREEITEM made = m_tree.InsertItem(&insert);
  // Ownership passes to the tree control only after a successful insertion; until then the
  // unique_ptr would delete the record.
  if (made) item.release();
  return made;
}

HTREEITEM CTlTreeTocWnd::FindItem(TObjectModel* model) const {
  auto at = m_items.find(model);
  return at == m_items.end() ? nullptr : at->second;
}

int CTlTreeTocWnd::BuidDataSource(TDragAndDropPageData& data) {
  int count = 0;
  for (HTREEITEM item : m_tree.GetDraggedSelection()) {
    auto* record = dynamic_cast<CTlModelItem*>(m_tree.GetRecord(item));
    // Book rows and records without a model are skipped, so the result can be smaller than the
    // selection. A result of 0 makes RunPageDrag give up.
    if (!record || !record->GetModel()) continue;
    data.addPage(record->GetModel());
    ++count;
  }
  return count;
}

// Puts the highest position first by swapping neighbours until a pass changes nothing. Positions
// 3, 7, 5 become 7, 3, 5 and then 7, 5, 3 in the first pass; the second finds no swap and ends.
// The strict comparison keeps equal positions in their order and also guarantees the loop stops.
void CTlTreeTocWnd::SortByPosition(std::vector<HTREEITEM>& items) {
  if (items.size() < 2) return;
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (size_t i = 0; i + 1 < items.size(); ++i) {
      if (m_tree.GetItemValue(items[i], 1) < m_tree.GetItemValue(items[i + 1], 1)) {
        std::swap(items[i], items[i + 1]);
        swapped = true;
      }
    }
  }
}

void CTlTreeTocWnd::DoCommand(const CString& command) {
  if (command == "display_annotation") {
    SetAnnotationVisibility(true);
  } else if (command == "hide_annotation") {
    SetAnnotationVisibility(false);
  } else {
    // An unknown command leaves before the repaint and has no effect.
    return;
  }
  RepaintAnnotated();
}

void CTlTreeTocWnd::CreateTocColumns() {
  CResRgbInfo background("TOC_BK_COLOR");
  background.LoadInfo();
  SetBkColor(background.m_color);
  // The shared lists must hold a reference before this point. Otherwise the colour is ignored, and
  // both the tree and column 2 receive a null image list.
  CTlTocImageLists::SetBkColor(background.m_color);
  background.FreeInfo();
  m_tree.SetImageList(CTlTocImageLists::GetSmall(), TVSIL_NORMAL);
  constexpr int kFixedNumber = TlTreeColumn::FIXED | TlTreeColumn::NUMERIC;
  // The order fixes the column numbers used throughout: 0 label, 1 page number, 2 annotation icon.
  // InsertModelItem fills the record's cells by the same numbers.
  m_header.InsertColumn(0, "", HDF_STRING | HDF_LEFT, 100, TlTreeColumn::LEADER);
  m_header.InsertColumn(1, "", HDF_STRING | HDF_RIGHT, 32, kFixedNumber);
  m_header.InsertColumn(2, "", TlTreeColumn::IMAGE | HDF_CENTER, 32, kFixedNumber, CTlTocImageLists::GetSmall());
}

void CTlTreeTocWnd::RepaintItem(HTREEITEM item) {
  CRect row;
  // FALSE asks for the full row rather than the label, so the number and icon columns are
  // repainted too. For an item inside a collapsed branch there is no rectangle and nothing
  // happens.
  if (item && m_tree.GetItemRect(item, &row, FALSE)) m_tree.InvalidateRect(&row);
}

void CTlTreeTocWnd::RepaintAnnotated() {
  for (HTREEITEM item = m_tree.GetFirstVisibleItem(); item; item = m_tree.GetNextVisibleItem(item)) {
    // Rows without the annotation icon look the same whether annotations are shown or hidden, so
    // they are left alone.
    if (m_tree.GetItemValue(item, 2) == CTlTocImageLists::ANNOTATIONS) RepaintItem(item);
  }
}

// ---- notifications ----

BOOL CTlTreeTocWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (header && header->idFrom == ID_TREE) {
    // The handlers here run before the base class, which still receives every notification and
    // decides the result. For TVN_BEGINDRAG this means the whole drag is over before the base sees
    // it.
    if (header->code == static_cast<UINT>(TVN_ITEMEXPANDING)) OnItemExpanding(*reinterpret_cast<NMTREEVIEW*>(header));
    if (header->code == static_cast<UINT>(TVN_BEGINDRAG)) OnBeginDrag(*reinterpret_cast<NMTREEVIEW*>(header));
    if (header->code == static_cast<UINT>(NM_DBLCLK)) OnItemDblClk();
  }
  return CTlTreeWnd::OnNotify(wParam, lParam, result);
}

void CTlTreeTocWnd::OnItemExpanding(NMTREEVIEW& info) {
  HTREEITEM item = info.itemNew.hItem;
  CTlTreeItem* record = m_tree.GetRecord(item);
  if (!record) return;
  int collapsed, expanded;
  if (record->IsGroup()) {
    collapsed = CTlTocImageLists::GROUP, expanded = CTlTocImageLists::GROUP_OPEN;
  } else if (record->IsContainer()) {
    collapsed = CTlTocImageLists::CHAPTER, expanded = CTlTocImageLists::CHAPTER_OPEN;
  } else {
    return;
  }
  int image = collapsed;
  // Without child rows there is nothing to open, so the closed image is used whatever the action
  // says.
  if (m_tree.ItemHasChildren(item)) {
    // The notification arrives before the change, so this is the old state: toggling an open item
    // must pick the collapsed image.
    const bool open = (m_tree.GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    // The mask strips modifier bits from the action. TVE_COLLAPSE | TVE_COLLAPSERESET is 0x8001,
    // and 0x8001 & 0xF leaves 1, which is TVE_COLLAPSE.
    switch (info.action & 0xF) {
      case TVE_TOGGLE: image = open ? collapsed : expanded; break;
      case TVE_EXPAND: image = expanded; break;
      case TVE_COLLAPSE: image = collapsed; break;
      default: return;
    }
  }
  // Setting the normal and the selected image alike keeps the icon from changing when the row is
  // selected.
  m_tree.SetItemImage(item, image, image);
}

void CTlTreeTocWnd::OnBeginDrag(NMTREEVIEW& info) {
  HTREEITEM item = info.itemNew.hItem;
  // Dragging an unselected row makes it the whole selection, while dragging a selected one takes
  // all selected rows along. This must be settled before the dragged set is taken from the
  // selection.
  if (item && !m_tree.IsSelected(item)) {
    m_tree.ClearSelection();
    m_tree.SelectItem(item);
  }
  m_tree.SetDraggedSelection();
  RunPageDrag(item, info.ptDrag);
}

void CTlTreeTocWnd::RunPageDrag(HTREEITEM item, CPoint dragPoint) {
  // A copy is needed, because the getter returns a reference to the control's own list, which is
  // replaced two lines below.
  std::vector<HTREEITEM> dragged = m_tree.GetDraggedSelection();
  SortByPosition(dragged);
  m_tree.SetDraggedSelection(&dragged);
  TDragAndDropPageData data;
  if (BuidDataSource(data) == 0) return;

  // The receiver reads the pages through a bitwise copy of the object while the drag lasts.
  HGLOBAL block = ::GlobalAlloc(GMEM_DDESHARE, sizeof data);
  if (!block) return;
  // The bytes are copied without any reference being counted, so `data` has to stay alive until
  // DoDragDrop returns. As a local of this function it does.
  std::memcpy(::GlobalLock(block), static_cast<const void*>(&data), sizeof data);
  ::GlobalUnlock(block);
  auto* source = new COleDataSource;
  // The data source takes over the memory block, so it is not freed here.
  source->CacheGlobalData(TOleDataObject::CF_TOMELO_PAGE, block);
  SetCapture();
  CImageList* image = item ? m_tree.CreateDragImage(item) : nullptr;
  CPoint screen = dragPoint;
  m_tree.ClientToScreen(&screen);
  if (image) {
    // The hot spot lies 16 pixels right of the image's left edge and 16 above its top, so the
    // image hangs below the pointer.
    image->BeginDrag(0, CPoint(16, -16));
    CImageList::DragEnter(CWnd::GetDesktopWindow(), screen);
  }
  // This call blocks until the drop or the cancel; the cleanup below relies on that.
  source->DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE);
  // Gives up this function's reference instead of deleting the object, since a drop target may
  // still hold one.
  source->InternalRelease();
  if (image) {
    CImageList::DragLeave(CWnd::GetDesktopWindow());
    CImageList::EndDrag();
    image->DeleteImageList();
    // CreateDragImage hands the list to the caller, so both the native list and its wrapper are
    // freed here.
    delete image;
  }
  m_tree.OnDragLeave();
  ::ReleaseCapture();
}

void CTlTreeTocWnd::OnItemDblClk() {
  HTREEITEM item = m_tree.GetButtonDownItem();
  // The hit flags come from the button press. A double click on the expand button or the indent
  // therefore opens nothing, while one on the columns to the right of the label does.
  if (!item || !(m_tree.GetHitFlags() & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMRIGHT))) return;
  auto* record = dynamic_cast<CTlModelItem*>(m_tree.GetRecord(item));
  // Holds the page while the parent handles the notification. For a book row it is null, and the
  // parent is notified all the same.
  TModelPtr<TPageModel> model(record ? record->GetModel() : nullptr);
  if (CWnd* parent = GetParent()) {
    TlTocItemNotify notify{};
    notify.hdr.hwndFrom = m_hWnd;
    notify.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    notify.hdr.code = static_cast<UINT>(NM_DBLCLK);
    notify.model = model;
    parent->SendMessage(WM_NOTIFY, notify.hdr.idFrom, reinterpret_cast<LPARAM>(&notify));
  }
  OpenItem();
}

void CTlTreeTocWnd::OpenItem() {
  CTlTreeItem* record = m_tree.GetRecord(m_tree.GetButtonDownItem());
  if (!record) return;
  TModelPtr<TObjectModel> model;
  if (auto* group = dynamic_cast<CTlBookItem*>(record)) {
    // getSummary hands out a reference, which Attach takes over; the page below is merely borrowed
    // from its record, so it is assigned. A book without a summary leaves `model` null and nothing
    // opens.
    if (group->GetBook()) model.Attach(group->GetBook()->getSummary());
  } else if (auto* item = dynamic_cast<CTlModelItem*>(record)) {
    model = item->GetModel();
  }
  if (!model) return;
  if (CComPtr<IBookControler> controler = bookControler())
    controler->Execute(IBookControler::GIVEN_PAGE, 0, tlcontrol::modelVariant(static_cast<TObjectModel*>(model)));
}

// ---- delete ----

void CTlTreeTocWnd::OnEditDel() {
  m_tree.SetDraggedSelection();
  std::vector<HTREEITEM> dragged = m_tree.GetDraggedSelection();
  // The pages are removed from the highest position down.
  SortByPosition(dragged);
  m_tree.SetDraggedSelection(&dragged);
  m_progressTotal = static_cast<int>(dragged.size());
  // With nothing selected the command concerns the current book instead, and the user is asked
  // what to remove.
  if (m_progressTotal == 0) {
    TrashCurrentBook();
    return;
  }
  CWnd* main = AfxGetMainWnd();
  // The main window takes no input while pages are being removed. It must be enabled again on the
  // way out, as done at the end.
  if (main) main->EnableWindow(FALSE);
  auto progress = std::make_unique<CProgressPane>();
  progress->Create("CProgressPane", WS_CHILD, CRect(0, 0, 10, 10), main, 1);
  progress->SetTitle(TocLoadText(kDeleteTitle));
  progress->SetCancel(TocLoadText(kProgressCancel));
  progress->ChangeAnimation(kDeleteAnimation);
  progress->SetUpper(static_cast<short>(m_progressTotal));
  m_stepFormat = TocLoadText(kProgressStep);
  m_progressCounter = 1;
  // A borrowed pointer through which DeleteItemModel reports progress and sees a cancel. It is
  // valid only during the deletion and is reset before the pane is destroyed.
  m_progress = progress.get();
  BeginWaitCursor();
  {
    // The block puts all removals into one transaction level, which ends before the wait cursor
    // goes and the main window accepts input again.
    tldata::UpdateTransaction level;
    m_tree.DeleteDraggedItems();
    level.commit();
  }
  EndWaitCursor();
  m_progress = nullptr;
  progress->DestroyWindow();
  if (main) main->EnableWindow(TRUE);
}

void CTlTreeTocWnd::TrashCurrentBook() {
  TModelPtr<TBookModel> book;
  // Without a context `book` stays null and the command does nothing.
  if (TContextModel::gContext) TContextModel::gContext->getBook(&book);
  if (!book) return;
  TRemoveChoiceDlg dialog;
  if (dialog.DoModal() != IDOK) return;
  // The trash plays the sound of what it takes: the page's or the book's.
  TTrash trash;
  if (dialog.getIsPage()) {
    TModelPtr<TPageModel> page;
    book->getSelectedPage(&page);
    if (page) trash.putInTrash(page);
  } else {
    trash.putInTrash(book);
  }
}

bool CTlTreeTocWnd::DeleteItemModel(HTREEITEM item) {
  // Cancelling works between pages: from then on each further item is refused before the controler
  // is asked, while a removal already running is completed.
  if (m_progress && m_progress->IsProcessCanceled()) return false;
  auto* record = dynamic_cast<CTlModelItem*>(m_tree.GetRecord(item));
  if (!record || !record->GetModel()) return false;
  if (m_progress) {
    m_progress->SetComment(record->GetModel()->getTitle());
    CString step;
    // Fills in the current step and the total. The counter starts at 1, so the first of ten pages
    // is reported with 1 and 10.
    step.FormatMessage(m_stepFormat, m_progressCounter, m_progressTotal);
    m_progress->SetStep(step);
    m_progress->SetPosition(static_cast<short>(m_progressCounter));
  }
  // The counter advances before the removal is tried, so a failed page still uses up its step.
  ++m_progressCounter;
  CComPtr<IBookControler> controler = bookControler();
  if (!controler) return false;
  BeginWaitCursor();
  const HRESULT hr = controler->Remove(tlcontrol::modelVariant(record->GetModel()));
  EndWaitCursor();
  // The answer is true only if the controler reported success; a missing model, a cancel or a
  // missing controler all give false.
  return SUCCEEDED(hr);
}

// ---- model messages ----

LRESULT CTlTreeTocWnd::OnChapterRemovePageMessage(WPARAM wParam, LPARAM lParam) {
  return OnChapterRemovePage(wParam, lParam);
}

LRESULT CTlTreeTocWnd::OnChapterAddPageMessage(WPARAM wParam, LPARAM lParam) {
  return OnChapterAddPage(wParam, lParam);
}

// The tree is not changed here: the call ends in OnBookMessage, which only gives the references
// back. Code that handles the message itself takes over that duty.
LRESULT CTlTreeTocWnd::OnChapterRemovePage(WPARAM wParam, LPARAM lParam) { return OnBookMessage(wParam, lParam); }

LRESULT CTlTreeTocWnd::OnChapterAddPage(WPARAM wParam, LPARAM lParam) { return OnBookMessage(wParam, lParam); }

CTlModelItem* CTlTreeTocWnd::FindRecord(TObjectModel* model, HTREEITEM& item) {
  item = FindItem(model);
  // `item` can be set although the result is null, when the row's record is not a page record.
  // Callers therefore test the result, not the handle.
  return item ? dynamic_cast<CTlModelItem*>(m_tree.GetRecord(item)) : nullptr;
}

LRESULT CTlTreeTocWnd::OnAddAnnotation(WPARAM wParam, LPARAM lParam) {
  TocMessageModels models(wParam, lParam);
  if (HTREEITEM item = FindItem(models.second)) {
    // One added annotation is enough for the icon, so nothing is counted.
    m_tree.SetItemValue(item, 2, CTlTocImageLists::ANNOTATIONS);
    RepaintItem(item);
  }
  return 0;
}

LRESULT CTlTreeTocWnd::OnRemoveAnnotation(WPARAM wParam, LPARAM lParam) {
  TocMessageModels models(wParam, lParam);
  HTREEITEM item;
  CTlModelItem* record = FindRecord(models.second, item);
  if (!record) return 0;
  std::unique_ptr<TModelIterator> annotations(record->GetModel()->getAnnotations());
  // Other annotations may remain on the page, so the model is asked; the icon goes only when none
  // is left.
  const bool left = annotations && annotations->hasMoreElements();
  m_tree.SetItemValue(item, 2, left ? CTlTocImageLists::ANNOTATIONS : -1);
  RepaintItem(item);
  return 0;
}

LRESULT CTlTreeTocWnd::OnSetTitle(WPARAM wParam, LPARAM lParam) {
  TocMessageModels models(wParam, lParam);
  HTREEITEM item;
  CTlModelItem* record = FindRecord(models.second, item);
  if (!record) return 0;
  // Only the bare title is replaced; the number prefix is kept apart and survives.
  m_tree.SetItemText(item, 0, record->GetModel()->getTitle());
  RepaintItem(item);
  return 0;
}

LRESULT CTlTreeTocWnd::OnPageDestroyed(WPARAM wParam, LPARAM lParam) {
  TocMessageModels models(wParam, lParam);
  // `models` is released on return, so the message's reference to the page still holds while the
  // records of the branch are destroyed.
  if (HTREEITEM item = FindItem(models.second)) m_tree.DeleteBranch(item);
  return 0;
}

LRESULT CTlTreeTocWnd::OnBookMessage(WPARAM wParam, LPARAM lParam) {
  // Building and destroying this object is the whole job: it returns the two references the
  // message carried.
  TocMessageModels models(wParam, lParam);
  return 0;
}

LRESULT CTlTreeTocWnd::OnAnnotationVisibility(WPARAM wParam, LPARAM lParam) {
  TocMessageModels models(wParam, lParam);
  HTREEITEM item;
  CTlModelItem* record = FindRecord(models.second, item);
  if (!record) return 0;
  TModelPtr<TPropertyObjectModel> properties;
  properties.Attach(record->GetModel()->getDefaultProperty(true));
  bool visible = true;
  // If the field is absent the row keeps its present flag, unlike on insertion, where hiddenFlag
  // turns absence into 0.
  if (!properties || !properties->getBool(kAnnotationVisibility, visible)) return 0;
  record->SetFlag(2, visible ? 0 : 1);
  RepaintItem(item);
  return 0;
}

LRESULT CTlTreeTocWnd::OnHideAnnotations(WPARAM, LPARAM) {
  // The parameters are ignored here, but OnDestroy treats a message of this kind left in the queue
  // as carrying models. Its sender must therefore leave both parameters zero.
  DoCommand("hide_annotation");
  return 0;
}

LRESULT CTlTreeTocWnd::OnShowAnnotations(WPARAM, LPARAM) {
  DoCommand("display_annotation");
  return 0;
}

// ---- keys ----

BOOL CTlTreeTocWnd::PreTranslateMessage(MSG* msg) {
  if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return CTlTreeWnd::PreTranslateMessage(msg);
  // FALSE means not handled: the key is translated by nobody here and goes on to its normal
  // dispatch.
  if (TTomeloKeyController::IsProhibitedAccel(msg)) return FALSE;
  // This comes before the accelerators, which would otherwise take Enter, Home or the arrow keys
  // away from the label being edited.
  if (m_tree.IsEditing()) return m_tree.PreTranslateMessage(msg);
  if (TTomeloKeyController::IsTOCKey(msg)) {
    // The accelerators get the key first, then the dialog keys; the tree sees it only if neither
    // takes it.
    if (TTomeloKeyController::TranslateTOCAccelerator(m_hWnd, msg) || ::IsDialogMessage(m_hWnd, msg)) return TRUE;
    return m_tree.PreTranslateMessage(msg);
  }
  auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
  if (CView* view = frame ? frame->GetActiveView() : nullptr; view && view->GetSafeHwnd()) {
    // Readdressed, the key is dispatched to the view when the frame does not take it.
    msg->hwnd = view->GetSafeHwnd();
    if (frame->PreTranslateMessage(msg)) return TRUE;
  }
  // The message may already carry the view's handle at this point, so the base class sees the new
  // target.
  return CTlTreeWnd::PreTranslateMessage(msg);
}

void CTlTreeTocWnd::OnTocKey(UINT id) {
  // The accelerator took the key from the tree: it gets it back as the key it was.
  if (id >= kFirstTocKey && id - kFirstTocKey < std::size(kTocKeys) && m_tree.GetSafeHwnd())
    m_tree.SendMessage(WM_KEYDOWN, kTocKeys[id - kFirstTocKey], 1);
}

// ---- drops ----

DROPEFFECT CTlTreeTocWnd::OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point) {
  // The base class goes first and decides the effect; the tree is told only so that it can start
  // its drag feedback.
  const DROPEFFECT effect = CTlTreeWnd::OnDragEnter(data, keyState, point);
  m_tree.OnDragEnter();
  return effect;
}

DROPEFFECT CTlTreeTocWnd::OnDragOver(COleDataObject* data, DWORD keyState, CPoint point) {
  CTlTreeWnd::OnDragOver(data, keyState, point);
  m_tree.OnDragOver(treePoint(point));
  // The base class's answer is dropped, so the pointer shows a copy wherever it is over this
  // window.
  return DROPEFFECT_COPY;
}

void CTlTreeTocWnd::OnDragLeave() {
  CTlTreeWnd::OnDragLeave();
  m_tree.OnDragLeave();
}

BOOL CTlTreeTocWnd::OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point) {
  // The base class handles the data before the tree finishes its own drop, and its answer is the
  // one returned.
  const BOOL done = CTlTreeWnd::OnDrop(data, effect, point);
  m_tree.OnDrop(treePoint(point));
  return done;
}

DROPEFFECT CTlTreeTocWnd::OnDragScroll(DWORD keyState, CPoint point) { return CTlTreeWnd::OnDragScroll(keyState, point); }

CPoint CTlTreeTocWnd::treePoint(CPoint point) {
  // Drop points arrive in this window's client coordinates, while the tree measures rows in its
  // own. `point` is a copy, so the caller's value stays as it was.
  MapWindowPoints(&m_tree, &point, 1);
  return point;
}

// ---- shared helpers ----

TTocChapterListener* ListenToChapter(HWND window, TObjectModel* model) {
  // The model is used without a null test, so callers must check it. The listener returned is to
  // be ended with StopListening.
  auto* listener = new TTocChapterListener(window, model);
  model->addPropertyChangeListener(listener);
  return listener;
}

void StopListening(TObjectModel* model, TTocChapterListener*& listener) {
  if (!listener) return;
  // A null model skips only the unsubscribing; the listener is still invalidated and the caller's
  // pointer set to null.
  if (model) model->removePropertyChangeListener(listener);
  std::exchange(listener, nullptr)->invalidate();
}

CString TocLoadText(UINT id) {
  CString text;
  TLLoadString(id, text);
  return text;
}

// ---- dropped texts ----

CString TocDropText(COleDataObject* data, CLIPFORMAT format, SIZE_T offset) {
  // The block returned belongs to this function, which frees it at the end. No data object, or no
  // data in this format, gives an empty text.
  HGLOBAL block = data ? data->GetGlobalData(format) : nullptr;
  if (!block) return CString();
  CString text;
  const SIZE_T size = ::GlobalSize(block);
  // Requiring size > offset keeps the subtraction below from wrapping round. A block of 20 bytes
  // with offset 8 yields at most 12 characters; one of 8 bytes yields an empty text.
  if (const auto* bytes = static_cast<const char*>(::GlobalLock(block)); bytes && size > offset) {
    // A block need not hold its terminating zero: the text ends with the block at the latest.
    text = CString(std::string(bytes + offset, strnlen(bytes + offset, size - offset)).c_str());
  }
  ::GlobalUnlock(block);
  ::GlobalFree(block);
  return text;
}

// A format of 0 is no valid clipboard format and counts as not offered, without asking the data
// object.
bool TocDropOffers(COleDataObject* data, CLIPFORMAT format) { return data && format && data->IsDataAvailable(format); }
