// The chapter pagelet's tree: a chapter's pages and sub-chapters with their numbers and annotation marks, opened on
// demand and remembered, renamed in place, and taking new chapters, files, addresses and pages as drops.
#include "Interface/System/Pagelet/CTlChapterToc.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "Control/TLControl.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/Main/TDragAndDropPageData.h"
#include "Interface/Main/TOleDataObject.h"
#include "Interface/Main/TTavuView.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Interface/System/Pagelet/CTlIndexToc.h"
#include "Interface/System/Pagelet/CTlStickerWnd.h"
#include "Os/UserInterface/CProgressPane.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TSound.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/MfcWin/AfxFrame.h"
#include "Platform/Win32/GlobalMemory.h"

namespace {

// Shows one chapter as a tree and keeps the rows in step with the models. User actions do not
// insert rows themselves: a command or drop works out a target chapter and position with
// DropTarget, changes the model through a chapter controller, and the row appears when the
// listener's message reaches OnChapterAddPage or OnChapterRemovePage. Sub-chapters are filled on
// first opening, and clearing a row's expanded-once state makes the next opening fill it again.
// State carried from an action to its later message sits in m_newChapterSelection,
// m_pendingNewChapter and m_lastDropEffect, so the order in which these are set and cleared
// matters.
constexpr UINT kNewChapterTitle = 207;
constexpr UINT kMoveTitle = 576;
constexpr UINT kMoveComment = 577;
constexpr UINT kProgressCancel = 65;
constexpr UINT kProgressStep = 572;
constexpr UINT kChapterHint = 915;
constexpr UINT kSummaryHint = 916;
constexpr long kMoveAnimation = 2;
constexpr UINT kSoundRefused = 122;
constexpr UINT kSoundAdded = 106;
constexpr UINT kSoundDone = 110;
constexpr LONG kKeepsItsPlace = 0x10;
// Same bit as PAGE_USER_TITLE; once a rename has added it, hasUserTitle answers true for the page.
constexpr LONG kUserTitle = 0x1000;
constexpr char kExpanded[] = "TOC_Expanded";
constexpr char kAnnotationVisibility[] = "Annotation_Visibility";
constexpr int kHintWidth = 219, kHintHeight = 199;

bool special(HTREEITEM item) { return item == TVI_FIRST || item == TVI_LAST || item == TVI_ROOT; }

TPropertyObjectModel* propertiesOf(TObjectModel* model) { return model ? model->getDefaultProperty(true) : nullptr; }

void putBoolField(TObjectModel* model, const char* field, bool value) {
  TModelPtr<TPropertyObjectModel> properties;
  properties.Attach(propertiesOf(model));
  if (properties) properties->putBool(field, value);
}

// Null when no controller can be created, so callers test the result before using it.
CComPtr<IChapterControler> chapterControler(TPageModel* chapter) {
  CComPtr<IChapterControler> controler;
  if (FAILED(tlcontrol::createChapterControler(nullptr, &controler))) return nullptr;
  if (controler) controler->SetChapter(tlcontrol::modelHandle(chapter));
  return controler;
}

LONG annotationsBelow(TPageModel* page) {
  LONG count = 0;
  // A non-zero result throws the count away, so a failed count reads as no annotations.
  if (page && page->getSubAnnotationsCount(count, false) != 0) count = 0;
  return count;
}

// The main window disabled and a progress pane over it for the life of the object.
class ProgressScope {
 public:
  // The main window may be null, hence the tests here and in the destructor. It is disabled first,
  // so the user cannot act on the tree while pages are being moved.
  ProgressScope(UINT title, long animation, int upper) : m_main(AfxGetMainWnd()) {
    if (m_main) m_main->EnableWindow(FALSE);
    m_pane.Create("CProgressPane", WS_CHILD, CRect(0, 0, 10, 10), m_main, 1);
    m_pane.SetTitle(TocLoadText(title));
    m_pane.SetCancel(TocLoadText(kProgressCancel));
    m_pane.ChangeAnimation(animation);
    m_pane.SetUpper(static_cast<short>(upper));
    // Loaded once and kept as the template that Step formats with the counter and the total.
    m_step = TocLoadText(kProgressStep);
  }
  // Runs on each way out of the scope, a cancelled run included, so the main window does not stay
  // disabled.
  ~ProgressScope() {
    m_pane.DestroyWindow();
    if (m_main) m_main->EnableWindow(TRUE);
  }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;
  // One step: false when the user cancelled before it.
  bool Step(const CString& comment, int counter, int total) {
    if (m_pane.IsProcessCanceled()) return false;
    m_pane.SetComment(comment);
    CString step;
    step.FormatMessage(m_step, counter, total);
    m_pane.SetStep(step);
    m_pane.SetPosition(static_cast<short>(counter));
    return true;
  }

 private:
  CWnd* m_main;
  CProgressPane m_pane;
  CString m_step;
};

// Null when the main window is no frame or another kind of view is active; the insert commands
// then do nothing.
TTavuView* activeTavuView() {
  auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
  return frame ? dynamic_cast<TTavuView*>(frame->GetActiveView()) : nullptr;
}

}  // namespace

BEGIN_MESSAGE_MAP(CTlChapterToc, CTlTreeTocWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_INITMENUPOPUP()
  ON_COMMAND(ID_RENAME, OnTocRename)
  ON_COMMAND(ID_NEW_CHAPTER, OnTocNewChapter)
  ON_COMMAND(ID_NEW_OS_FILES, OnTocNewOsFiles)
  ON_COMMAND(ID_NEW_URL, OnTocNewUrl)
  ON_COMMAND(ID_DELETE_BOOK, OnDeleteCommand)
  ON_COMMAND(ID_DELETE_BOOK_TOO, OnDeleteCommand)
  ON_MESSAGE(WM_TOC_NEW_CHAPTER, OnNewChapterButton)
END_MESSAGE_MAP()

CTlChapterToc::CTlChapterToc(TPageModel* chapter) : m_chapter(chapter) {
  // Without a chapter the book stays null too, which is why the handlers test m_book before asking
  // for positions.
  if (chapter) m_book.Attach(chapter->getBook());
}

CTlChapterToc::~CTlChapterToc() = default;

BOOL CTlChapterToc::PreCreateWindow(CREATESTRUCT& cs) {
  const LPCSTR name = cs.lpszName;
  const BOOL ready = CTlTreeTocWnd::PreCreateWindow(cs);
  // The base call may replace the window name, so a non-empty name given by the creator is put
  // back; otherwise the base's choice stands.
  if (name && *name) cs.lpszName = name;
  return ready;
}

// Looks at the protection only; a system book that is not protected is not read-only here.
bool CTlChapterToc::IsReadOnly() { return isModifyProtected(m_book); }

int CTlChapterToc::GetAnnotationCount() { return static_cast<int>(annotationsBelow(m_chapter)); }

void CTlChapterToc::DoCommand(const CString& command) {
  if (command != "new_chapter") {
    CTlTreeTocWnd::DoCommand(command);
    return;
  }
  AddNewChapter();
  RepaintAnnotated();
}

int CTlChapterToc::OnCreate(LPCREATESTRUCT create) {
  if (CTlTreeTocWnd::OnCreate(create) == -1) return -1;
  // The columns come before the rows because the rows carry values for them. Without a chapter the
  // window still opens, with columns and no rows.
  CreateTocColumns();
  if (!m_chapter) return 0;
  FillChapter(m_chapter, TVI_ROOT);
  // Listening starts after the first fill, so that fill and the messages do not both insert the
  // same page.
  m_chapterListener = ListenToChapter(m_hWnd, m_chapter);
  if (m_book) {
    m_bookListener = new TTocBookListener(m_hWnd);
    m_book->addPropertyChangeListener(m_bookListener);
  }
  // Tested last, when the fill has shown whether the chapter has any pages.
  if (!m_tree.GetCount()) ShowEmptyHint();
  return 0;
}

void CTlChapterToc::OnDestroy() {
  StopListening(m_chapter, m_chapterListener);
  // The member is cleared first, then the listener is removed and invalidated, because it was
  // built with this window's handle and must not use it once the window is gone.
  if (TTocBookListener* listener = std::exchange(m_bookListener, nullptr)) {
    if (m_book) m_book->removePropertyChangeListener(listener);
    listener->invalidate();
  }
  m_newChapterSelection.clear();
  // Lets go of a chapter whose add message never came.
  m_pendingNewChapter.Release();
  CTlTreeTocWnd::OnDestroy();
}

void CTlChapterToc::FillChapter(TPageModel* chapter, HTREEITEM parent) {
  // Existing rows are removed first, so the method serves the first fill and a refill alike. The
  // next sibling is fetched before the delete, which makes the child's handle useless.
  for (HTREEITEM child = m_tree.GetChildItem(parent); child;) {
    HTREEITEM next = m_tree.GetNextSiblingItem(child);
    m_tree.DeleteBranch(child);
    child = next;
  }
  std::vector<HTREEITEM> toOpen;
  {
    tldata::ReadTransaction level;
    // A null chapter gives no iterator, so the level simply ends up empty.
    std::unique_ptr<TModelIterator> pages(chapter ? chapter->getPages() : nullptr);
    while (pages && pages->hasMoreElements()) {
      TModelPtr<TObjectModel> entry;
      entry.Attach(pages->nextElement());
      auto* page = dynamic_cast<TPageModel*>(static_cast<TObjectModel*>(entry));
      HTREEITEM item = page ? InsertModelItem(page, parent, TVI_LAST) : nullptr;
      // Only chapters can be remembered as open; other pages need no look at their properties.
      if (!item || !page->isKindOf(T_CHAPTER_MODEL_NAME)) continue;
      TModelPtr<TPropertyObjectModel> properties;
      properties.Attach(propertiesOf(page));
      bool open = false;
      if (properties && properties->getBool(kExpanded, open) && open) toOpen.push_back(item);
    }
    level.commit();
  }
  // Opened after the read, as each opening fills its item through its own transaction.
  for (HTREEITEM item : toOpen) m_tree.Expand(item, TVE_EXPAND);
}

BOOL CTlChapterToc::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (header && header->idFrom == ID_HINT && header->code == POSTIT_CLOSED) {
    // The hint window is going away by itself, so only the pointer is dropped. Left set, it would
    // keep ShowEmptyHint from ever showing another.
    m_hint = nullptr;
    return TRUE;
  }
  if (header && header->idFrom == ID_TREE && header->code == static_cast<UINT>(TVN_ITEMEXPANDING)) {
    auto& info = *reinterpret_cast<NMTREEVIEW*>(header);
    HTREEITEM item = info.itemNew.hItem;
    auto* record = dynamic_cast<CTlModelItem*>(m_tree.GetRecord(item));
    // The tree control sets the expanded-once state on the first opening, so later openings reuse
    // the rows. OnChapterAddPage and OnChapterRemovePage clear it when a closed chapter changed,
    // which brings the next opening through here again.
    if (record && !(m_tree.GetItemState(item, TVIS_EXPANDEDONCE) & TVIS_EXPANDEDONCE))
      FillChapter(record->GetModel(), item);
    if (record && record->IsContainer()) {
      // The notification comes before the tree changes, so the bit still shows the old state and
      // its opposite is stored: a closed chapter being opened has open false and stores true.
      const bool open = (m_tree.GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
      tldata::UpdateTransaction level;
      putBoolField(record->GetModel(), kExpanded, !open);
      level.commit();
    }
  }
  if (header && header->idFrom == ID_TREE && header->code == static_cast<UINT>(TVN_ENDLABELEDIT)) {
    auto& info = *reinterpret_cast<NMTVDISPINFO*>(header);
    auto* record = dynamic_cast<CTlModelItem*>(m_tree.GetRecord(info.item.hItem));
    // The text is null when the user cancelled the edit; the title and the behaviour bits then
    // stay as they were.
    if (record && record->GetModel() && info.item.pszText) {
      record->GetModel()->setTitle(info.item.pszText);
      addPageBehaviour(record->GetModel(), kUserTitle);
    }
  }
  // The base still gets the tree's notifications handled above, and its answer is the one
  // returned.
  return CTlTreeTocWnd::OnNotify(wParam, lParam, result);
}

void CTlChapterToc::OnInitMenuPopup(CMenu* menu, UINT index, BOOL system) {
  CTlTreeWnd::OnInitMenuPopup(menu, index, system);
  if (!menu || !IsReadOnly()) return;
  for (UINT id : {ID_NEW_CHAPTER, ID_NEW_URL, ID_NEW_OS_FILES}) menu->EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
}

HTREEITEM CTlChapterToc::CommandItem() const {
  // The right-clicked row wins over the selection; null when there is neither.
  if (HTREEITEM item = m_tree.GetRightButtonItem()) return item;
  const auto& selection = m_tree.GetSelection();
  return selection.empty() ? nullptr : selection.front();
}

void CTlChapterToc::OnTocRename() {
  if (HTREEITEM item = CommandItem()) m_tree.EditLabel(item);
}

void CTlChapterToc::OnTocNewChapter() {
  m_tree.ClearSelection();
  // The new chapter goes behind the right-clicked row, or to the end of the shown chapter when no
  // row was clicked. Unlike AddNewChapter, this does not store the selection to be moved into it.
  HTREEITEM after = m_tree.GetRightButtonItem();
  HTREEITEM parent = after ? m_tree.GetParentItem(after) : nullptr;
  if (!OnTocDropChapter(after ? after : TVI_LAST, parent ? parent : TVI_ROOT))
    TSoundManager::PlayFromResource(kSoundRefused);
}

void CTlChapterToc::OnTocNewOsFiles() {
  HTREEITEM item = m_tree.GetRightButtonItem();
  auto* record = dynamic_cast<CTlModelItem*>(m_tree.GetRecord(item));
  // A closed chapter is opened first, so that pages then added to it get their own rows in
  // OnChapterAddPage; for a closed one it only notes that a refill is due.
  if (record && record->IsContainer() && !(m_tree.GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED))
    m_tree.Expand(item, TVE_EXPAND);
  m_tree.ClearSelection();
  // Without a record the view gets null as the place to insert.
  if (TTavuView* view = activeTavuView()) view->insertOsFiles(record ? record->GetModel() : nullptr);
}

void CTlChapterToc::OnTocNewUrl() {
  auto* record = dynamic_cast<CTlModelItem*>(m_tree.GetRecord(m_tree.GetRightButtonItem()));
  m_tree.ClearSelection();
  if (TTavuView* view = activeTavuView()) view->insertUrlPage(record ? record->GetModel() : nullptr);
}

LRESULT CTlChapterToc::OnNewChapterButton(WPARAM, LPARAM) {
  AddNewChapter();
  RepaintAnnotated();
  return 0;
}

// ---- model messages ----

void CTlChapterToc::RenumberAfter(HTREEITEM item) {
  if (!m_book) return;
  // Starts behind the given row, or at the first row for null, and walks on in preorder through
  // sub-chapters as well. A page inserted at position 3 moves the old 3 and 4 to 4 and 5, so each
  // later row asks the book again.
  for (HTREEITEM at = item ? m_tree.GetNextPreorderItem(item) : m_tree.GetRootItem(); at;
       at = m_tree.GetNextPreorderItem(at)) {
    if (auto* record = dynamic_cast<CTlModelItem*>(m_tree.GetRecord(at))) {
      record->SetValue(1, m_book->getPagePosition(record->GetModel()));
      RepaintItem(at);
    }
  }
}

LRESULT CTlChapterToc::OnChapterAddPage(WPARAM wParam, LPARAM lParam) {
  TocMessageModels models(wParam, lParam);
  auto* page = dynamic_cast<TPageModel*>(models.second);
  if (!page || !m_book) return 1;
  TModelPtr<TChapterModel> parent;
  parent.Attach(page->getParent());
  HTREEITEM parentItem = parent ? FindItem(parent) : nullptr;
  // The shown chapter has no row of its own, so its pages go directly under the root.
  if (!parentItem) parentItem = TVI_ROOT;
  const bool shown = static_cast<TPageModel*>(parent) == static_cast<TPageModel*>(m_chapter);
  const bool open = parentItem != TVI_ROOT && (m_tree.GetItemState(parentItem, TVIS_EXPANDED) & TVIS_EXPANDED);
  HTREEITEM newItem = nullptr;
  if (parentItem == TVI_ROOT || shown || open) {
    HTREEITEM after = TVI_LAST;
    if (!m_tree.GetChildItem(parentItem)) {
      // The first page of an empty chapter: the row needs its expand button, and with no siblings
      // TVI_LAST will do.
      if (parentItem != TVI_ROOT) m_tree.SetChildrenFlag(parentItem, true);
    } else {
      // The new row goes behind the last sibling that precedes it in the book. With siblings now
      // at 4, 7 and 10 and the new page at 6, the row at 7 is the first to reach 6 + 1, so the
      // page goes behind the row at 4. If the first sibling is already later, prev is still
      // TVI_FIRST; if none is later, TVI_LAST stays.
      const int position = m_book->getPagePosition(page);
      const auto& dragged = m_tree.GetDraggedSelection();
      HTREEITEM prev = TVI_FIRST;
      for (HTREEITEM child = m_tree.GetChildItem(parentItem); child; child = m_tree.GetNextSiblingItem(child)) {
        // Rows of pages this tree moved are on their way out.
        if (m_lastDropEffect == DROPEFFECT_MOVE && std::find(dragged.begin(), dragged.end(), child) != dragged.end())
          continue;
        auto* record = dynamic_cast<CTlModelItem*>(m_tree.GetRecord(child));
        if (record && m_book->getPagePosition(record->GetModel()) >= position + 1) {
          after = prev;
          break;
        }
        prev = child;
      }
    }
    newItem = InsertModelItem(page, parentItem, after);
    if (newItem) {
      auto* record = dynamic_cast<CTlModelItem*>(m_tree.GetRecord(newItem));
      // A new chapter takes in the selection stored by AddNewChapter; with none stored the call
      // returns at once.
      if (record && record->IsContainer()) MoveSelectionInto(newItem);
      // Compared by identity: only the chapter this window created itself is opened for typing its
      // title, while other new pages are just marked as selected.
      if (page == static_cast<TPageModel*>(m_pendingNewChapter)) {
        m_tree.SelectItem(newItem);
        m_tree.EditLabel(newItem);
      } else {
        m_tree.SetItemState(newItem, TVIS_SELECTED, TVIS_SELECTED);
      }
    }
  } else {
    // A closed chapter gets no row now; clearing the state makes OnNotify fill it at the next
    // opening. The parent then stands in as the place from which to renumber.
    m_tree.CTreeCtrl::SetItemState(parentItem, 0, TVIS_EXPANDEDONCE);
    m_tree.SetChildrenFlag(parentItem, true);
    newItem = parentItem;
  }
  if (page == static_cast<TPageModel*>(m_pendingNewChapter)) m_pendingNewChapter.Release();
  if (newItem) RenumberAfter(newItem);
  if (annotationsBelow(page) >= 1) {
    // Adding an annotated page can only switch marks on, so the ancestors are marked without
    // counting again.
    for (HTREEITEM at = parentItem == TVI_ROOT ? nullptr : parentItem; at; at = m_tree.GetParentItem(at)) {
      m_tree.SetItemValue(at, 2, CTlTocImageLists::ANNOTATIONS);
      RepaintItem(at);
    }
  }
  // The member is emptied before the close message is sent, so it never points to a window that is
  // already gone.
  if (CTlStickerWnd* hint = std::exchange(m_hint, nullptr)) {
    hint->SendMessage(WM_CLOSE);
    Invalidate();
  }
  return 1;
}

LRESULT CTlChapterToc::OnChapterRemovePage(WPARAM wParam, LPARAM lParam) {
  TocMessageModels models(wParam, lParam);
  auto* page = dynamic_cast<TPageModel*>(models.second);
  if (HTREEITEM item = FindItem(models.second)) {
    // Done before the row is deleted, because the walk needs its handle as the starting point.
    RenumberAfter(item);
    HTREEITEM parentItem = m_tree.GetParentItem(item);
    const bool open = parentItem && (m_tree.GetItemState(parentItem, TVIS_EXPANDED) & TVIS_EXPANDED);
    if (!parentItem || open) {
      m_tree.DeleteBranch(item);
      if (parentItem && !m_tree.GetChildItem(parentItem)) {
        // The last child is gone: the chapter is collapsed and its expanded state cleared, so an
        // empty chapter does not count as open when the next page arrives.
        m_tree.Expand(parentItem, TVE_COLLAPSE);
        m_tree.CTreeCtrl::SetItemState(parentItem, 0, TVIS_EXPANDED);
      }
    } else {
      // Rows left below a closed chapter are out of date now; the cleared state has them replaced
      // at the next opening.
      m_tree.CTreeCtrl::SetItemState(parentItem, 0, TVIS_EXPANDEDONCE);
    }
    if (parentItem && annotationsBelow(page) >= 1) {
      // Unlike after an addition, each ancestor is counted again, since other annotated pages may
      // remain below it; -1 takes the mark away.
      for (HTREEITEM at = parentItem; at; at = m_tree.GetParentItem(at)) {
        auto* record = dynamic_cast<CTlModelItem*>(m_tree.GetRecord(at));
        const bool marked = record && annotationsBelow(record->GetModel()) >= 1;
        m_tree.SetItemValue(at, 2, marked ? CTlTocImageLists::ANNOTATIONS : -1);
        RepaintItem(at);
      }
    }
  }
  if (!m_tree.GetCount()) ShowEmptyHint();
  return 0;
}

void CTlChapterToc::ShowEmptyHint() {
  // One hint at a time, and none for a book to which the user cannot or should not add pages.
  if (m_hint || isModifyProtected(m_book) || isSystemBook(m_book)) return;
  const bool summary = m_chapter && m_chapter->isKindOf(T_SUMMARY_MODEL_NAME);
  auto hint = std::make_unique<CTlStickerWnd>(summary ? kSummaryHint : kChapterHint);
  hint->SetNotifyWnd(this);
  // Until creation succeeds the unique_ptr owns the hint and deletes it on this return; afterwards
  // ownership must be released, or it would be deleted twice.
  if (!hint->Create(CRect(0, 0, kHintWidth, kHintHeight), &m_tree, ID_HINT)) return;
  // The window deletes itself when it goes.
  m_hint = hint.release();
}

void CTlChapterToc::SetAnnotationVisibility(bool show) {
  BeginWaitCursor();
  {
    // One transaction around the whole walk makes the switch a single update instead of one for
    // each page.
    tldata::UpdateTransaction level;
    // The walk covers the rows present in the tree, also those hidden in collapsed chapters; a
    // chapter that was never opened has no rows below it to visit.
    for (HTREEITEM at = m_tree.GetRootItem(); at; at = m_tree.GetNextPreorderItem(at)) {
      auto* record = dynamic_cast<CTlModelItem*>(m_tree.GetRecord(at));
      if (!record) continue;
      if (record->GetProperties()) record->GetProperties()->putBool(kAnnotationVisibility, show);
      // The flag has the opposite sense of the property: 0 when annotations show, 1 when they are
      // hidden.
      record->SetFlag(2, show ? 0 : 1);
    }
    // The shown chapter has no row, so the walk above misses it.
    putBoolField(m_chapter, kAnnotationVisibility, show);
    level.commit();
  }
  EndWaitCursor();
}

// ---- new chapters ----

void CTlChapterToc::AddNewChapter() {
  HTREEITEM after = nullptr, parent = nullptr;
  const std::vector<HTREEITEM> selection = m_tree.GetSelection();
  if (selection.empty()) {
    // With nothing selected the chapter goes just above the topmost visible row. With rows A, B, C
    // and B topmost, after is A; with A topmost there is no previous sibling and TVI_FIRST is
    // used.
    HTREEITEM first = m_tree.GetFirstVisibleItem();
    HTREEITEM previous = first ? m_tree.GetPrevSiblingItem(first) : nullptr;
    after = previous ? previous : TVI_FIRST;
    parent = first ? m_tree.GetParentItem(first) : nullptr;
  } else {
    after = selection.front();
    // Finds the selected row that comes first in the book without relying on the selection's
    // order: for positions 7, 3 and 5 it is the row at 3.
    for (HTREEITEM item : selection)
      if (m_tree.GetItemValue(item, 1) < m_tree.GetItemValue(after, 1)) after = item;
    parent = m_tree.GetParentItem(after);
    // Kept until the new chapter's row arrives, when OnChapterAddPage has these rows' pages moved
    // into it.
    m_newChapterSelection = selection;
  }
  m_tree.ClearSelection();
  // A refused place is not final: the next visible row is tried until one accepts or the rows run
  // out. The parent can stay unchanged, since DropTarget takes the chapter from the row itself
  // once after is a real row.
  while (!OnTocDropChapter(after, parent)) {
    after = after == TVI_FIRST ? m_tree.GetFirstVisibleItem() : m_tree.GetNextVisibleItem(after);
    if (!after) break;
  }
}

void CTlChapterToc::MoveSelectionInto(HTREEITEM chapterItem) {
  if (m_newChapterSelection.empty()) return;
  auto* target = dynamic_cast<CTlModelItem*>(m_tree.GetRecord(chapterItem));
  CComPtr<IChapterControler> controler = chapterControler(target ? target->GetModel() : nullptr);
  if (!controler) {
    TSoundManager::PlayFromResource(kSoundRefused);
    return;
  }
  m_tree.SetDraggedSelection(&m_newChapterSelection);
  // Emptied before any page moves: a moved sub-chapter also arrives in OnChapterAddPage as a new
  // container, and a selection still stored would then be moved into it.
  m_newChapterSelection.clear();
  // The pages go by model: their rows leave the tree as the moves arrive.
  std::vector<TModelPtr<TPageModel>> pages;
  for (HTREEITEM item : m_tree.GetDraggedSelection())
    if (auto* record = dynamic_cast<CTlModelItem*>(m_tree.GetRecord(item))) pages.emplace_back(record->GetModel());
  m_tree.SetDraggedSelection(&m_newChapterSelection);
  const int total = static_cast<int>(pages.size());
  ProgressScope progress(kMoveTitle, kMoveAnimation, total);
  BeginWaitCursor();
  {
    tldata::UpdateTransaction level;
    int counter = 1;
    for (TModelPtr<TPageModel>& page : pages) {
      CString comment;
      comment.FormatMessage(TocLoadText(kMoveComment), static_cast<LPCSTR>(page->getTitle()));
      // Cancelling only ends the loop; the commit below still runs, so pages already moved stay in
      // the new chapter.
      if (!progress.Step(comment, counter++, total)) break;
      controler->Move(tlcontrol::modelVariant(static_cast<TPageModel*>(page)), 0);
    }
    level.commit();
  }
  EndWaitCursor();
}

// ---- drops ----

TPageModel* CTlChapterToc::DropTarget(HTREEITEM after, HTREEITEM parent, DropKind kind, LONG& position) {
  // Turns the tree's drop place into the receiving chapter, which is returned, and the position
  // handed to the controller. The tree's special handles are settled first, since they have no
  // record to look up.
  auto modelOf = [this](HTREEITEM item) -> TPageModel* {
    auto* record = dynamic_cast<CTlModelItem*>(m_tree.GetRecord(item));
    return record ? record->GetModel() : nullptr;
  };
  const bool parentItem = parent && parent != TVI_ROOT;
  if (after == TVI_FIRST) {
    // Position 0 puts the drop before the chapter's first page, in the parent row's chapter if
    // there is one and otherwise in the shown chapter.
    position = 0;
    return parentItem ? modelOf(parent) : static_cast<TPageModel*>(m_chapter);
  }
  if (after == TVI_LAST) {
    position = IChapterControler::APPEND;
    // Pages are placed behind the position of the current last page instead of using APPEND. Page
    // indexes start at 1, so the last one is at count; an empty chapter gives 0.
    if (kind == DROP_PAGES) {
      auto* chapter = dynamic_cast<TChapterModel*>(static_cast<TPageModel*>(m_chapter));
      const int count = chapter ? chapter->getPageCount() : 0;
      TModelPtr<TPageModel> last;
      if (count > 0) chapter->getPageAtPtr(count, &last);
      position = last ? last->getPosition() : 0;
    }
    return m_chapter;
  }
  if (!after) {
    // No row under the drop: files go to the end of the shown chapter, other kinds to its start.
    position = kind == DROP_FILES ? IChapterControler::APPEND : 0;
    return m_chapter;
  }
  TPageModel* page = modelOf(after);
  position = page ? page->getPosition() : 0;
  // For files the chapter comes from the row's parent in the tree; the other kinds ask the page
  // for its chapter below.
  if (kind == DROP_FILES) return parentItem ? modelOf(parent) : static_cast<TPageModel*>(m_chapter);
  if (!page) return nullptr;
  // Borrowed: the page's chapter lives as long as the page stands in it.
  TChapterModel* chapter = page->getChapter();
  if (chapter) chapter->release();
  return chapter;
}

DROPEFFECT CTlChapterToc::DropEffect(COleDataObject* data, DWORD keyState, bool overDragged) {
  // Protection comes before any look at the data, so a protected book refuses each kind of drop.
  if (IsReadOnly()) return DROPEFFECT_NONE;
  if (TocDropOffers(data, TOleDataObject::CF_TOMELO_NEWCHAPTER)) return DROPEFFECT_COPY;
  if (TocDropOffers(data, CF_HDROP) || TocOffersUrl(data)) return TocFileOrUrlEffect(data);
  if (!TocDropOffers(data, TOleDataObject::CF_TOMELO_PAGE)) return DROPEFFECT_NONE;
  // Only existing pages can land inside themselves; new chapters, files and addresses have been
  // answered above.
  if (overDragged) return DROPEFFECT_NONE;
  return (keyState & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
}

DROPEFFECT CTlChapterToc::OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point) {
  CTlTreeTocWnd::OnDragEnter(data, keyState, point);
  m_dropEffect = DropEffect(data, keyState, false);
  return m_dropEffect;
}

DROPEFFECT CTlChapterToc::OnDragOver(COleDataObject* data, DWORD keyState, CPoint point) {
  // A refusal by the base ends it here and leaves m_dropEffect as it was.
  if (CTlTreeTocWnd::OnDragOver(data, keyState, point) == DROPEFFECT_NONE) return DROPEFFECT_NONE;
  // Nothing goes into itself: not over a dragged row nor anything below one.
  bool overDragged = false;
  const auto& dragged = m_tree.GetDraggedSelection();
  // Climbs from the row under the pointer to the root. Dragging chapter A over page P in its
  // sub-chapter B tests P, B and then A, which matches.
  for (HTREEITEM at = m_tree.GetDragOverItem(); at && !overDragged; at = m_tree.GetParentItem(at))
    overDragged = std::find(dragged.begin(), dragged.end(), at) != dragged.end();
  m_dropEffect = DropEffect(data, keyState, overDragged);
  return m_dropEffect;
}

BOOL CTlChapterToc::OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point) {
  CTlTreeTocWnd::OnDrop(data, effect, point);
  HTREEITEM after = m_tree.GetDropAfter(), parent = m_tree.GetDropParent();
  // A drop at the very top would push the first row down, so it is refused when that row must keep
  // its place. Below a chapter it is the chapter's own row that is tested.
  if (after == TVI_FIRST) {
    HTREEITEM under = parent == TVI_ROOT || !parent ? m_tree.GetRootItem() : parent;
    auto* record = dynamic_cast<CTlModelItem*>(m_tree.GetRecord(under));
    if (record && !isPageMovable(record->GetModel())) {
      TSoundManager::PlayFromResource(kSoundRefused);
      return FALSE;
    }
  }
  // Formats are tried in the same order as in DropEffect, so data offering several is dropped as
  // the kind the pointer announced.
  if (TocDropOffers(data, TOleDataObject::CF_TOMELO_NEWCHAPTER)) return OnTocDropChapter(after, parent);
  if (TocDropOffers(data, CF_HDROP)) return OnTocDropFiles(after, parent, data);
  if (TocOffersUrl(data)) return OnTocDropUrl(after, parent, data);
  if (TocDropOffers(data, TOleDataObject::CF_TOMELO_PAGE)) {
    // Set before the pages go, because OnChapterAddPage uses it to skip the rows that a move is
    // about to remove.
    m_lastDropEffect = effect;
    return OnTocDropPages(after, parent, data, effect);
  }
  TSoundManager::PlayFromResource(kSoundRefused);
  return FALSE;
}

bool CTlChapterToc::OnTocDropChapter(HTREEITEM after, HTREEITEM parent) {
  LONG position = 0;
  TPageModel* target = DropTarget(after, parent, DROP_CHAPTER, position);
  CComPtr<IChapterControler> controler = chapterControler(target);
  if (!controler) return false;
  TModelPtr<TChapterModel> chapter;
  if (!TMetaManager::createModelInstance(T_CHAPTER_MODEL_NAME, &chapter, true) || !chapter) return false;
  chapter->setTitle(TocLoadText(kNewChapterTitle));
  LONG_PTR added = 0;
  const HRESULT hr = controler->Add(tlcontrol::modelVariant(static_cast<TChapterModel*>(chapter)), position, &added);
  // Add hands back its own reference to the added page; it is released even on failure, while the
  // local pointer still holds the chapter.
  if (added) reinterpret_cast<TPageModel*>(added)->release();
  if (FAILED(hr)) return false;
  TSoundManager::PlayFromResource(kSoundAdded);
  TSoundManager::PlayFromResource(kSoundDone);
  // Remembered only once the add succeeded; OnChapterAddPage compares against it and then lets it
  // go.
  m_pendingNewChapter = static_cast<TChapterModel*>(chapter);
  return true;
}

bool CTlChapterToc::OnTocDropFiles(HTREEITEM after, HTREEITEM parent, COleDataObject* data) {
  LONG position = 0;
  TPageModel* target = DropTarget(after, parent, DROP_FILES, position);
  // The controller is only a test that the target can take pages; the import works with the
  // chapter and position themselves.
  if (!chapterControler(target)) return false;
  return TocImportFiles(*this, data, target, position);
}

bool CTlChapterToc::OnTocDropUrl(HTREEITEM after, HTREEITEM parent, COleDataObject* data) {
  LONG position = 0;
  TPageModel* target = DropTarget(after, parent, DROP_URL, position);
  return TocAddUrl(*this, data, target, position);
}

bool CTlChapterToc::OnTocDropPages(HTREEITEM after, HTREEITEM parent, COleDataObject* data, DROPEFFECT effect) {
  LONG position = 0;
  TPageModel* target = DropTarget(after, parent, DROP_PAGES, position);
  CComPtr<IChapterControler> controler = chapterControler(target);
  if (!controler) {
    TSoundManager::PlayFromResource(kSoundRefused);
    return false;
  }
  // The handle belongs to the caller, so it is freed below whether or not the read succeeded.
  HGLOBAL block = data->GetGlobalData(TOleDataObject::CF_TOMELO_PAGE);
  if (!block) return false;
  // A bitwise copy of the source's object: read, never destroyed here.
  alignas(TDragAndDropPageData) unsigned char copy[sizeof(TDragAndDropPageData)] = {};
  bool read = false;
  // A block smaller than the object is not read at all; a larger one is fine, since GlobalSize may
  // report more than was asked for.
  if (::GlobalSize(block) >= sizeof copy) {
    if (const void* bytes = ::GlobalLock(block)) {
      std::memcpy(copy, bytes, sizeof copy);
      read = true;
    }
    ::GlobalUnlock(block);
  }
  ::GlobalFree(block);
  if (!read) return false;
  auto* pages = reinterpret_cast<TDragAndDropPageData*>(copy);
  // Starts as a failure, so a drop that holds no pages, or whose effect is neither copy nor move,
  // returns false without a sound.
  HRESULT last = E_FAIL;
  BeginWaitCursor();
  {
    // All pages of the drop go in one update of the library.
    tldata::UpdateTransaction level;
    const long count = pages->getPageCount();
    for (long i = 0; i < count; ++i) {
      TModelPtr<TPageModel> page;
      pages->getPageAt(i, &page);
      if (!page) continue;
      const VARIANT item = tlcontrol::modelVariant(static_cast<TPageModel*>(page));
      if (effect == DROPEFFECT_COPY) {
        LONG_PTR made = 0;
        last = controler->Copy(item, position, &made);
        // Copy hands out a reference to the page it made, which nobody here keeps; Move makes no
        // new page and has none to release.
        if (made) reinterpret_cast<TPageModel*>(made)->release();
      } else if (effect == DROPEFFECT_MOVE) {
        last = controler->Move(item, position);
      }
    }
    level.commit();
  }
  EndWaitCursor();
  if (FAILED(last)) return false;
  TSoundManager::PlayFromResource(kSoundAdded);
  TSoundManager::PlayFromResource(kSoundDone);
  return true;
}
