// The thesaurus pagelet's tree: the pages of one chapter grouped under their books, read-only, opening and dragging
// pages.
#include "Interface/System/Pagelet/CTlThesaurusToc.h"

#include <memory>
#include <utility>

#include "Control/TLControl.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Platform/Com/AtlBase.h"

// Builds a tree of two levels, books above and the pages of one chapter below. The first fill and
// later add messages both pass through InsertGrouped, which finds or makes the book's row;
// removing a book's last page removes that row too. A double click only posts WM_TOC_BOOK_CHANGE
// to this window, and OnBookChange then opens the page and makes its book current. A drag carries
// pages alone, even when book rows are selected.
BEGIN_MESSAGE_MAP(CTlThesaurusToc, CTlTreeTocWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_CONTEXTMENU()
  ON_COMMAND(ID_DELETE_BOOK, OnDeleteBook)
  ON_COMMAND(ID_DELETE_BOOK_TOO, OnDeleteBook)
  ON_MESSAGE(WM_TOC_BOOK_CHANGE, OnBookChange)
END_MESSAGE_MAP()

CTlThesaurusToc::CTlThesaurusToc(TPageModel* model) : m_model(model) { SetTreeStyle(TVS_HASBUTTONS | TVS_LINESATROOT); }

CTlThesaurusToc::~CTlThesaurusToc() = default;

int CTlThesaurusToc::OnCreate(LPCREATESTRUCT create) {
  if (CTlTreeTocWnd::OnCreate(create) == -1) return -1;
  CreateTocColumns();
  // Without a model the window still opens, with an empty tree and no listener.
  if (!m_model) return 0;
  FillThesaurus(m_model, TVI_ROOT);
  m_listener = ListenToChapter(m_hWnd, m_model);
  return 0;
}

void CTlThesaurusToc::OnDestroy() {
  StopListening(m_model, m_listener);
  CTlTreeTocWnd::OnDestroy();
}

HTREEITEM CTlThesaurusToc::InsertBookItem(TBookModel* book, HTREEITEM parent, HTREEITEM after) {
  if (!book) return nullptr;
  // The unique_ptr keeps the record until the tree has accepted the row. After a failed insert it
  // deletes the record; after a successful one the row's lParam refers to it, so it must be
  // released.
  auto item = std::make_unique<CTlBookItem>(&m_tree, this, book);
  item->SetText(0, book->getName());
  item->SetValue(1, -1);
  item->SetValue(2, -1);
  TVINSERTSTRUCT insert{};
  insert.hParent = parent;
  insert.hInsertAfter = after;
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
  // The tree control asks for the text when it draws the row instead of storing a copy.
  insert.item.pszText = LPSTR_TEXTCALLBACK;
  insert.item.iImage = insert.item.iSelectedImage = CTlTocImageLists::GROUP;
  // Claims children before any page is inserted, so the row has its expand button from the start.
  insert.item.cChildren = 1;
  insert.item.lParam = reinterpret_cast<LPARAM>(item.get());
  HTREEITEM made = m_tree.InsertItem(&insert);
  if (made) item.release();
  return made;
}

void CTlThesaurusToc::InsertGrouped(TPageModel* page, HTREEITEM parent) {
  TModelPtr<TBookModel> book;
  book.Attach(page->getBook());
  if (!book) return;
  HTREEITEM group = nullptr;
  // Pages of books A, A and B thus share two groups: the second page of A finds the row the first
  // one made.
  if (auto at = m_groups.find(book); at != m_groups.end()) group = at->second;
  const bool made = !group;
  if (made) group = InsertBookItem(book, parent, TVI_LAST);
  if (!group) return;
  InsertModelItem(page, group, TVI_LAST);
  // Expanding must wait for the first page, as a row without children cannot open. Only a new
  // group is expanded, so one the user has closed stays closed when pages arrive.
  if (made) m_tree.Expand(group, TVE_EXPAND);
}

void CTlThesaurusToc::FillThesaurus(TPageModel* model, HTREEITEM parent) {
  tldata::ReadTransaction level;
  std::unique_ptr<TModelIterator> pages(model->getPages());
  while (pages && pages->hasMoreElements()) {
    TModelPtr<TObjectModel> entry;
    entry.Attach(pages->nextElement());
    if (entry && entry->isKindOf(T_PAGE_MODEL_NAME))
      InsertGrouped(static_cast<TPageModel*>(static_cast<TObjectModel*>(entry)), parent);
  }
  level.commit();
}

LRESULT CTlThesaurusToc::OnChapterAddPage(WPARAM wParam, LPARAM lParam) {
  TocMessageModels models(wParam, lParam);
  // Goes by the page's book just as the first fill does, so a late page lands in its existing
  // group.
  if (auto* page = dynamic_cast<TPageModel*>(models.second)) InsertGrouped(page, TVI_ROOT);
  return 1;
}

LRESULT CTlThesaurusToc::OnChapterRemovePage(WPARAM wParam, LPARAM lParam) {
  TocMessageModels models(wParam, lParam);
  HTREEITEM item = FindItem(models.second);
  if (!item) return 0;
  // The parent is read first, because the item's handle is no longer valid after the deletion.
  HTREEITEM group = m_tree.GetParentItem(item);
  m_tree.DeleteBranch(item);
  // A book leaves with its last page.
  if (group && !m_tree.GetChildItem(group)) m_tree.DeleteBranch(group);
  return 0;
}

BOOL CTlThesaurusToc::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (!header || header->idFrom != ID_TREE) return CTlTreeTocWnd::OnNotify(wParam, lParam, result);
  if (header->code == static_cast<UINT>(TVN_BEGINDRAG)) {
    OnBeginDrag(*reinterpret_cast<NMTREEVIEW*>(header));
    *result = 0;
    return TRUE;
  }
  if (header->code != static_cast<UINT>(NM_DBLCLK)) return CTlTreeTocWnd::OnNotify(wParam, lParam, result);
  *result = 0;
  HTREEITEM item = m_tree.GetButtonDownItem();
  // Clicks on the expand button or the indent open nothing, but still count as handled and do not
  // reach the base class.
  if (!item || !(m_tree.GetHitFlags() & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMRIGHT))) return TRUE;
  TModelPtr<TBookModel> book;
  TModelPtr<TPageModel> page;
  CTlTreeItem* record = m_tree.GetRecord(item);
  if (auto* group = dynamic_cast<CTlBookItem*>(record)) {
    book = group->GetBook();
    // A book row opens at its summary; a page row opens at its own page, with the book taken from
    // the row above it.
    if (book) page.Attach(book->getSummary());
  } else if (auto* row = dynamic_cast<CTlModelItem*>(record)) {
    if (auto* parent = dynamic_cast<CTlBookItem*>(m_tree.GetRecord(m_tree.GetParentItem(item)))) book = parent->GetBook();
    page = row->GetModel();
  }
  if (!book || !page) return TRUE;
  // The message carries a reference on each.
  book->addRef();
  page->addRef();
  // Posting lets this notification return before the book changes. If the post fails no handler
  // will receive the two references, so they are given back here.
  if (!PostMessage(WM_TOC_BOOK_CHANGE, reinterpret_cast<WPARAM>(static_cast<TBookModel*>(book)),
                   reinterpret_cast<LPARAM>(static_cast<TPageModel*>(page)))) {
    book->release();
    page->release();
  }
  return TRUE;
}

LRESULT CTlThesaurusToc::OnBookChange(WPARAM wParam, LPARAM lParam) {
  TocMessageModels models(wParam, lParam);
  // The cast is unchecked and relies on the first model being a book, as OnNotify posts it.
  auto* book = static_cast<TBookModel*>(models.first);
  CComPtr<IBookControler> controler;
  controler.CoCreateInstance(CLSID_TBookControler, nullptr,
                             CLSCTX(CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER));
  if (controler) {
    // The controller must know the book before it is told to go to the given page.
    controler->SetBook(tlcontrol::modelHandle(book));
    controler->Execute(IBookControler::GIVEN_PAGE, 0, tlcontrol::modelVariant(models.second));
  }
  // The current book changes even when no controller could be created.
  if (TContextModel::gContext) TContextModel::gContext->setBook(book, false);
  return 0;
}

void CTlThesaurusToc::OnBeginDrag(NMTREEVIEW& info) {
  HTREEITEM item = info.itemNew.hItem;
  // Dragging an unselected row replaces the selection with it; dragging a selected one keeps the
  // whole selection.
  if (item && !m_tree.IsSelected(item)) {
    m_tree.ClearSelection();
    m_tree.SelectItem(item);
  }
  // Books are no pages: only the selected pages go.
  std::vector<HTREEITEM> pages;
  for (HTREEITEM selected : m_tree.GetSelection()) {
    CTlTreeItem* record = m_tree.GetRecord(selected);
    // With a book and two of its pages selected, just the two pages are collected.
    if (record && !record->IsGroup()) pages.push_back(selected);
  }
  m_tree.SetDraggedSelection(&pages);
  RunPageDrag(item, info.ptDrag);
}
