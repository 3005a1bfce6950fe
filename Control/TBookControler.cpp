// The book controller: binding and listening, the navigation commands, page-turning sounds and edits at a shown place.
#include "Control/TBookControler.h"

#include <cstring>

#include "Control/ModelHandles.h"
#include "Control/TChapterControler.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TIndexModel.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TSummaryModel.h"
#include "Data/Script/IScriptModelAccess.h"
#include "Os/Utils/TPropertyChangeSupport.h"
#include "Os/Utils/TSound.h"
#include "Os/Utils/TValueObject.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"

using tlcontrol::checkedModel;

namespace {

// Steers a two-page spread through a book ordered as the pages before the summary, the numbered
// pages, then the index. Execute turns a command into a target page; goToPage and showPage, or the
// single-step methods, then set the primary (left), secondary (right) and selected pages. Each
// turn picks its sound from the old spread, so the sound comes before the change. Selecting
// recomputes the previous and next flags, which gate the step commands, and book and context
// events feed back into spread and flags. Edits take another path: a position becomes a chapter
// and an index, and a chapter controller does the work.
constexpr int kPageViewMode = 8;

// Compares identity through the common base, so pages, summary and index can be mixed. Two nulls
// count as the same.
bool same(const TObjectModel* a, const TObjectModel* b) { return a == b; }

// An event without a property name matches nothing.
bool named(TPropertyChangeEvent* event, const char* name) {
  const char* own = event->getPropertyName();
  return own && std::strcmp(own, name) == 0;
}

}  // namespace

// Both listeners hold their controller without a reference: the controller removes and
// invalidates them before it goes.
class TBookControlerListener : public TPropertyChangeListener {
 public:
  explicit TBookControlerListener(TBookControler* controler) : m_controler(controler) {}
  void propertyChange(TPropertyChangeEvent* event) override {
    // Once invalidated, the listener must not touch the raw pointer, since the controller may be
    // gone.
    if (isValid()) m_controler->bookChanged(event);
  }

 private:
  TBookControler* m_controler;
};

class TBookControlerContextListener : public TPropertyChangeListener {
 public:
  explicit TBookControlerContextListener(TBookControler* controler) : m_controler(controler) {}
  void propertyChange(TPropertyChangeEvent* event) override {
    if (!isValid() || !named(event, TContextModel::T_CHANGE_VIEW_MODE)) return;
    // The new value is read as a TInteger; an event without one leaves the mode as it was.
    if (auto* mode = static_cast<TInteger*>(event->getNewValue())) m_controler->viewModeChanged(*mode);
  }

 private:
  TBookControler* m_controler;
};

// ---- binding and listening ----

HRESULT TBookControler::FinalConstruct() {
  TModelPtr<TBookModel> current;
  if (TContextModel::gContext) TContextModel::gContext->getBook(&current);
  bind(current);
  // bind returns early when there is no current book, so this call makes sure the context listener
  // is still set up. After a successful bind it finds nothing left to add.
  registerListeners();
  return S_OK;
}

void TBookControler::FinalRelease() {
  // Needs m_book to unregister, so it must run before the releases below.
  removeBookListener();
  if (m_contextListener) {
    // m_context is set together with the listener, so it is present whenever the listener is.
    m_context->removePropertyChangeListener(m_contextListener, TContextModel::T_CHANGE_VIEW_MODE);
    m_contextListener->invalidate();
    m_contextListener = nullptr;
  }
  m_context.Release();
  m_index.Release();
  m_summary.Release();
  m_book.Release();
}

// Overwrites m_book without unregistering from the old one, so a caller replacing a book must call
// removeBookListener first, as SetBook does. A null book just clears the summary and index.
void TBookControler::bind(TBookModel* book) {
  m_book = book;
  m_summary.Release();
  m_index.Release();
  if (!m_book) return;
  // Attach takes over the reference that the getter returns; plain assignment would add a second
  // one and leak.
  m_summary.Attach(m_book->getSummary());
  m_index.Attach(m_book->getIndex());
  updateNavigationFlags();
  registerListeners();
}

// Can be called repeatedly, as each part checks whether its listener exists. The book is observed
// only after StartListening, the context as soon as there is one.
void TBookControler::registerListeners() {
  if (m_book && m_listening && !m_bookListener) {
    m_bookListener = new TBookControlerListener(this);
    m_book->addPropertyChangeListener(m_bookListener);
  }
  if (!m_contextListener && TContextModel::gContext) {
    m_context = TContextModel::gContext;
    m_contextListener = new TBookControlerContextListener(this);
    m_context->addPropertyChangeListener(m_contextListener, TContextModel::T_CHANGE_VIEW_MODE);
    // The listener reports only later changes, so the current mode is read once here.
    viewModeChanged(m_context->getViewMode());
  }
}

void TBookControler::removeBookListener() {
  if (!m_bookListener) return;
  if (m_book) m_book->removePropertyChangeListener(m_bookListener);
  // Invalidated even when no book is left to unregister from, so a late event cannot reach this
  // controller.
  m_bookListener->invalidate();
  m_bookListener = nullptr;
}

STDMETHODIMP TBookControler::StartListening() {
  // Set first, because registerListeners tests it before attaching to the book.
  m_listening = 1;
  registerListeners();
  return S_OK;
}

STDMETHODIMP TBookControler::SetBook(LONG_PTR handle) {
  TBookModel* book = nullptr;
  // Handle 0 is allowed and unbinds the book. Any other number that is not a live book fails here,
  // before the present binding is touched.
  if (handle && !(book = checkedModel<TBookModel>(handle, T_BOOK_MODEL_NAME))) return E_FAIL;
  if (!same(book, m_book)) {
    removeBookListener();
    bind(book);
  }
  // bind skips the flags for a null book, so this call is what clears them in that case.
  updateNavigationFlags();
  return S_OK;
}

STDMETHODIMP TBookControler::GetBook(LONG_PTR* book) {
  if (!book) return E_INVALIDARG;
  // The receiver gets its own reference and must release it; without a book the number comes from
  // a null model.
  tlcontrol::giveModel(m_book, book);
  return S_OK;
}

void TBookControler::viewModeChanged(int mode) {
  m_viewMode = mode;
  // In page mode the step commands move the selection inside the spread before they turn it.
  m_pageMode = mode == kPageViewMode ? 1 : 0;
}

void TBookControler::bookChanged(TPropertyChangeEvent* event) {
  if (!m_book) return;
  if (named(event, TBookModel::T_CHANGE_SELECTED_PAGE)) updateNavigationFlags();
  if (named(event, TBookModel::T_ADD_PAGE_PROPERTY) || named(event, TBookModel::T_INSERT_PAGE_PROPERTY)) {
    auto* added = static_cast<TPageModel*>(event->getNewValue());
    if (!added) return;
    TModelPtr<TPageModel> left = primary();
    TModelPtr<TPageModel> right = secondary();
    // Positions are read with the new page already counted. With 4 and 5 shown, a page inserted
    // between them has p = 5, l = 4 and r = 6, so it falls inside the spread and becomes the right
    // page.
    const int p = m_book->getPagePosition(added);
    const int l = left ? m_book->getPagePosition(left) : 0;
    int r = right ? m_book->getPagePosition(right) : 0;
    // Position 0 means the right page is missing or outside the numbered list, such as the index,
    // so the range runs to the last page. With page 8 and the index shown, an appended page 9
    // gives p = r = 9 and takes the right side.
    if (r == 0) r = m_book->getPageCount();
    if (p < l || p > r) return;
    // Read before the spread changes, so that a selection on the right side can move to the page
    // that replaces it.
    const bool rightWasSelected = right && same(right, selected());
    m_book->setSecondaryPage(added, false);
    if (rightWasSelected) select(added);
    return;
  }
  if (named(event, TBookModel::T_REMOVE_PAGE_PROPERTY)) {
    auto* removed = static_cast<TPageModel*>(event->getOldValue());
    if (!removed) return;
    TModelPtr<TPageModel> left = primary();
    TModelPtr<TPageModel> right = secondary();
    // The surviving page is shown again on the side it already has, and showPage looks up its
    // neighbour to fill the other side.
    if (same(removed, left))
      Execute(GIVEN_PAGE, RIGHT, tlcontrol::modelVariant(static_cast<TPageModel*>(right)));
    else if (same(removed, right))
      Execute(GIVEN_PAGE, LEFT, tlcontrol::modelVariant(static_cast<TPageModel*>(left)));
  }
}

// ---- reading the book ----

TModelPtr<TPageModel> TBookControler::primary() {
  TModelPtr<TPageModel> page;
  // The getter fills the pointer; without a book the result is empty, which callers must expect.
  if (m_book) m_book->getPrimaryPage(&page);
  return page;
}

TModelPtr<TPageModel> TBookControler::secondary() {
  TModelPtr<TPageModel> page;
  if (m_book) m_book->getSecondaryPage(&page);
  return page;
}

TModelPtr<TPageModel> TBookControler::selected() {
  TModelPtr<TPageModel> page;
  if (m_book) m_book->getSelectedPage(&page);
  return page;
}

TModelPtr<TPageModel> TBookControler::pageAt(int position) {
  TModelPtr<TPageModel> page;
  // Positions start at 1. Smaller ones give an empty pointer, so callers can pass a position minus
  // one without checking it.
  if (m_book && position >= 1) page.Attach(m_book->getPageAt(position));
  return page;
}

TModelPtr<TPageModel> TBookControler::lastPageBeforeSummary() {
  TModelPtr<TPageModel> page;
  if (!m_book) return page;
  const int count = m_book->getPagesBeforeSummaryCount();
  // These pages are numbered from 1, so the count is also the place of the last one.
  if (count > 0) page.Attach(m_book->getPageBeforeSummaryAt(count));
  return page;
}

TModelPtr<TPageModel> TBookControler::firstPage() {
  TModelPtr<TPageModel> page;
  if (!m_book) return page;
  if (m_book->getPagesBeforeSummaryCount() > 0) {
    page.Attach(m_book->getPageBeforeSummaryAt(1));
    return page;
  }
  // With no pages before it, the summary opens the book.
  page = m_summary;
  return page;
}

// Searches by identity and returns a place from 1, or 0 when the page is not among them;
// previousPage uses that 0 as a plain no.
int TBookControler::placeBeforeSummary(TObjectModel* page) {
  if (!m_book || !page) return 0;
  const int count = m_book->getPagesBeforeSummaryCount();
  for (int i = 1; i <= count; ++i) {
    TModelPtr<TPageModel> at;
    at.Attach(m_book->getPageBeforeSummaryAt(i));
    if (same(at, page)) return i;
  }
  return 0;
}

int TBookControler::listPlace(TObjectModel* page, bool indexAfterLast) {
  if (!m_book || !page) return 0;
  // Gives the index a place just behind the numbered pages, so distances to it can be computed:
  // with 8 pages it stands at 9.
  if (indexAfterLast && same(page, m_index)) return m_book->getPageCount() + 1;
  return m_book->getPagePosition(static_cast<TPageModel*>(page));
}

bool TBookControler::isPlainChapter(TObjectModel* page) {
  // Tests the model's own name rather than its kind, so a model that is a chapter by kind but
  // carries another name does not count.
  return page && page->getModelName() == T_CHAPTER_MODEL_NAME;
}

// ---- neighbours ----

HRESULT TBookControler::nextPageOf(TPageModel* page, TPageModel** out) {
  *out = nullptr;
  // Uses the page's own book, not m_book. S_OK comes with a referenced page in *out, S_FALSE means
  // nothing follows, and E_FAIL means the page has no book or no known place in it.
  TModelPtr<TBookModel> book;
  book.Attach(page->getBook());
  if (!book) return E_FAIL;
  TModelPtr<TIndexModel> index;
  index.Attach(book->getIndex());
  const int k = book->getPagePosition(page);
  if (k > 0) {
    *out = book->getPageAt(k + 1);
    if (!*out && index) {
      // The local pointer drops its reference on return, so the caller needs one of its own.
      index->addRef();
      *out = index;
    }
    return *out ? S_OK : S_FALSE;
  }
  if (same(page, index)) return S_FALSE;
  // Across the pages before the summary to the summary after the last of them.
  const int count = book->getPagesBeforeSummaryCount();
  // With three such pages, page 2 leads to page 3 and page 3 leads to the summary.
  for (int i = 1; i <= count; ++i) {
    TModelPtr<TPageModel> at;
    at.Attach(book->getPageBeforeSummaryAt(i));
    if (!same(at, page)) continue;
    *out = i < count ? book->getPageBeforeSummaryAt(i + 1) : book->getSummary();
    return *out ? S_OK : S_FALSE;
  }
  return E_FAIL;
}

HRESULT TBookControler::previousPageOf(TPageModel* page, TPageModel** out) {
  *out = nullptr;
  // Mirrors nextPageOf, with the same ownership of *out, but a page it cannot place gives S_FALSE
  // rather than E_FAIL.
  TModelPtr<TBookModel> book;
  book.Attach(page->getBook());
  if (!book) return E_FAIL;
  const int k = book->getPagePosition(page);
  if (k > 1) {
    *out = book->getPageAt(k - 1);
    return *out ? S_OK : S_FALSE;
  }
  TModelPtr<TIndexModel> index;
  index.Attach(book->getIndex());
  // Stepping back from the index lands on the last numbered page.
  if (same(page, index)) {
    *out = book->getPageAt(book->getPageCount());
    return *out ? S_OK : S_FALSE;
  }
  // Pages before the summary have no numbered position and end here, so showPage cannot put them
  // on the right and tries the left instead.
  if (k == 0) return S_FALSE;
  // Only position 1 gets this far, and what precedes it is the last page before the summary, if
  // there is one.
  const int count = book->getPagesBeforeSummaryCount();
  if (count > 0) *out = book->getPageBeforeSummaryAt(count);
  return *out ? S_OK : S_FALSE;
}

// ---- sounds, selection, flags ----

UINT TBookControler::chooseTurnSound(TPageModel* target) {
  // Compares the target with the spread still on show. 0 means silence, which is also the answer
  // when a side is empty or the target is already selected.
  TModelPtr<TPageModel> s = selected();
  TModelPtr<TPageModel> l = primary();
  TModelPtr<TPageModel> r = secondary();
  if (!target || !s || !l || !r || same(target, s)) return 0;
  // The target is visible but not selected, so no page turns.
  if (same(target, l) || same(target, r)) return kSoundShown;

  int t = 0, lp = 0, rp = 0;
  if (m_book->isPageBeforeSummary(target)) {
    if (!m_book->isPageBeforeSummary(l)) {
      // The target is a direct neighbour only if it is the last of those pages and the summary is
      // on the left.
      const bool justBefore = same(target, lastPageBeforeSummary()) && same(l, m_summary);
      return justBefore ? kSoundJustBefore : kSoundFurtherBack;
    }
    t = placeBeforeSummary(target), lp = placeBeforeSummary(l), rp = placeBeforeSummary(r);
  } else if (m_book->isPageBeforeSummary(r)) {
    const bool justAfter = same(target, m_summary) && same(r, lastPageBeforeSummary());
    return justAfter ? kSoundJustAfter : kSoundFurtherAhead;
  } else {
    t = listPlace(target, true), rp = listPlace(r, true);
    // A left page before the summary counts as place 0, directly ahead of position 1.
    lp = m_book->isPageBeforeSummary(l) ? 0 : listPlace(l, true);
  }
  // With 4 and 5 shown, target 2 is further back and 3 just before, while 6 is just after and 9
  // further ahead. The wider distances are tested first, leaving the exact neighbours for the next
  // two lines.
  if (t < lp - 1) return kSoundFurtherBack;
  if (t > rp + 1) return kSoundFurtherAhead;
  if (t == lp - 1) return kSoundJustBefore;
  if (t == rp + 1) return kSoundJustAfter;
  return 0;
}

void TBookControler::playTurnSound(TPageModel* target) {
  if (UINT sound = chooseTurnSound(target)) TSoundManager::PlayFromResource(sound);
}

// Needs a bound book. The flags follow at once because in page mode they depend on the selected
// page.
void TBookControler::select(TPageModel* page) {
  m_book->setSelectedPage(page, false);
  updateNavigationFlags();
}

void TBookControler::updateNavigationFlags() {
  m_previousPresent = 0;
  m_nextPresent = 0;
  if (!m_book) return;
  // In page mode the selected page stands for both ends of the spread, so a step within the
  // visible pair still counts as a move.
  TModelPtr<TPageModel> left = m_pageMode ? selected() : primary();
  TModelPtr<TPageModel> right = m_pageMode ? selected() : secondary();
  if (!left || !right) return;
  m_previousPresent = 1;
  m_nextPresent = 1;
  // firstPage is either the first page before the summary or the summary itself. When this
  // matches, the index is not tested and the next flag stays set.
  if (same(left, firstPage()))
    m_previousPresent = 0;
  else if (same(right, m_index))
    m_nextPresent = 0;
  // Before StartListening the flags serve only this controller, and the book is not told.
  if (!m_listening) return;
  m_book->setPagePresent(TBookModel::PREV_PAGE, m_previousPresent != 0);
  m_book->setPagePresent(TBookModel::NEXT_PAGE, m_nextPresent != 0);
}

// ---- going to a page ----

HRESULT TBookControler::goToPage(TPageModel* page, LONG side) {
  if (!page || !m_book) return E_INVALIDARG;
  // Must come before showPage, since the choice depends on the old spread.
  playTurnSound(page);
  // The new page takes the side that is selected now: left if the primary page is selected,
  // otherwise right.
  if (side == AUTOMATIC) side = same(selected(), primary()) ? LEFT : RIGHT;
  return showPage(page, side, false);
}

// Page 3 on the left needs page 4 beside it, and on the right it needs page 2. If the neighbour is
// missing, the page is tried once on the other side, and bounced stops a second switch. Any other
// side value leaves the spread alone and only selects.
HRESULT TBookControler::showPage(TPageModel* page, LONG side, bool bounced) {
  if (side == LEFT) {
    TModelPtr<TPageModel> next;
    // S_FALSE is a success code too, so the test is for S_OK exactly.
    if (nextPageOf(page, &next) == S_OK) {
      m_book->setPrimaryPage(page, false);
      m_book->setSecondaryPage(next, false);
    } else {
      TModelPtr<TBookModel> book;
      book.Attach(page->getBook());
      TModelPtr<TIndexModel> index;
      if (book) index.Attach(book->getIndex());
      // Only the index has no page after it and may stand on the right instead; an index
      // without neighbours on either side ends here rather than going back and forth.
      if (!index || !same(page, index) || bounced) return E_FAIL;
      return showPage(page, RIGHT, true);
    }
  } else if (side == RIGHT) {
    TModelPtr<TPageModel> previous;
    if (previousPageOf(page, &previous) == S_OK) {
      m_book->setPrimaryPage(previous, false);
      m_book->setSecondaryPage(page, false);
    } else {
      if (bounced) return E_FAIL;
      // A page with nothing before it, such as the first of the book, goes to the left instead.
      return showPage(page, LEFT, true);
    }
  }
  select(page);
  return S_OK;
}

// ---- commands ----

STDMETHODIMP TBookControler::Execute(LONG command, LONG param, VARIANT arg) {
  // Commands that take a number fall back to 1 when the argument is not a VT_I4.
  const LONG value = arg.vt == VT_I4 ? arg.lVal : 1;
  switch (command) {
    case OPENING_SPREAD:
      return openingSpread();
    case SUMMARY:
      return goToPage(m_summary, param);
    case PREVIOUS_PAGE:
      return param == 0 ? previousPage() : E_INVALIDARG;
    case PREVIOUS_CHAPTER:
      return previousChapter(param);
    case NEXT_PAGE:
      return nextPage();
    case NEXT_CHAPTER:
      return nextChapter(param);
    case INDEX:
      // The side is fixed, as no page follows the index to fill the right half.
      return goToPage(m_index, RIGHT);
    case CHAPTER_BY_NUMBER:
      return chapterByNumber(value, param);
    case FIRST_SUB_CHAPTER:
    case PARENT_CHAPTER:
    case NEXT_CHAPTER_IN_BOOK:
    case PREVIOUS_CHAPTER_IN_BOOK:
      return relatedChapter(command, param);
    case PAGE_BY_NUMBER:
      return pageByNumber(value, param);
    case GIVEN_PAGE:
      return givenPage(arg, param);
    case SELECT_SIDE:
      return selectSide(param);
    default:
      return E_INVALIDARG;
  }
}

HRESULT TBookControler::openingSpread() {
  TModelPtr<TPageModel> last = lastPageBeforeSummary();
  // Also covers the case of no book: the summary is then null and goToPage refuses it, so m_book
  // is not used below.
  if (!last) return goToPage(m_summary, LEFT);
  playTurnSound(last);
  m_book->setPrimaryPage(last, false);
  m_book->setSecondaryPage(m_summary, false);
  select(last);
  return S_OK;
}

HRESULT TBookControler::previousPage() {
  // Being at the start is not an error; the command simply does nothing.
  if (!m_book || !m_previousPresent) return S_OK;
  TModelPtr<TPageModel> left = primary();
  // In page mode the first step only moves the selection from the right page to the left one, and
  // the next step turns.
  if (m_pageMode && !same(selected(), left)) {
    if (left) select(left);
    return S_OK;
  }
  if (!left) return S_OK;
  TModelPtr<TPageModel> target;
  if (same(left, m_summary)) {
    target = lastPageBeforeSummary();
  } else if (const int place = placeBeforeSummary(left)) {
    if (place > 1) target.Attach(m_book->getPageBeforeSummaryAt(place - 1));
  } else {
    // Position 1 gives 0 here and so an empty target, handled below by selecting the left page.
    target = pageAt(m_book->getPagePosition(left) - 1);
  }
  if (!target) {
    select(left);
    return S_OK;
  }
  playTurnSound(target);
  // The spread moves by one page, not two: 4 and 5 become 3 and 4, with 3 selected.
  m_book->setSecondaryPage(left, false);
  m_book->setPrimaryPage(target, false);
  select(target);
  return S_OK;
}

HRESULT TBookControler::nextPage() {
  if (!m_book || !m_nextPresent) return S_OK;
  TModelPtr<TPageModel> right = secondary();
  if (m_pageMode && !same(selected(), right)) {
    if (right) select(right);
    return S_OK;
  }
  if (!right) return S_OK;
  TModelPtr<TPageModel> target = pageAt(m_book->getPagePosition(right) + 1);
  // Past the last numbered page comes the index. It is tested by itself too, because a right page
  // with position 0 would otherwise yield page 1 as its target.
  if (!target || same(right, m_index)) return goToPage(m_index, RIGHT);
  playTurnSound(target);
  // The old right page becomes the left one: 4 and 5 turn into 5 and 6, with 6 selected.
  m_book->setPrimaryPage(right, false);
  m_book->setSecondaryPage(target, false);
  select(target);
  return S_OK;
}

HRESULT TBookControler::previousChapter(LONG side) {
  if (!m_book || !m_previousPresent) return S_OK;
  const int i = m_book->getPagePosition(primary());
  if (pageAt(i)) {
    // Searches backwards from the page before the left one, so a chapter already on the left is
    // not found again. If none is left, the summary is the goal.
    for (int j = i - 1; j >= 1; --j) {
      TModelPtr<TPageModel> candidate = pageAt(j);
      if (isPlainChapter(candidate)) return goToPage(candidate, side);
    }
  }
  return goToPage(m_summary, side);
}

HRESULT TBookControler::nextChapter(LONG side) {
  // With nothing ahead this reports failure, whereas nextPage returns S_OK.
  if (!m_book || !m_nextPresent) return E_FAIL;
  const int count = m_book->getPageCount();
  // Starts behind the right page, so chapters already on show are passed over; the index is the
  // goal when no other follows.
  for (int j = m_book->getPagePosition(secondary()) + 1; j <= count; ++j) {
    TModelPtr<TPageModel> candidate = pageAt(j);
    if (isPlainChapter(candidate)) return goToPage(candidate, side);
  }
  return goToPage(m_index, RIGHT);
}

HRESULT TBookControler::chapterByNumber(LONG number, LONG side) {
  if (!m_summary) return E_FAIL;
  TModelIterator* pages = m_summary->getPages();
  if (!pages) return E_FAIL;
  TModelPtr<TPageModel> found;
  LONG n = 0;
  while (!found && pages->hasMoreElements()) {
    TModelPtr<TObjectModel> entry;
    entry.Attach(pages->nextElement());
    // Counts plain chapters only, starting from 0: number 0 finds the first and number 2 the
    // third. Other entries do not advance n.
    if (isPlainChapter(entry) && n++ == number) found = static_cast<TPageModel*>(static_cast<TObjectModel*>(entry));
  }
  // The iterator belongs to this method and has to go whether or not a chapter was found; found
  // keeps its own reference.
  delete pages;
  return found ? goToPage(found, side) : E_FAIL;
}

HRESULT TBookControler::relatedChapter(LONG command, LONG side) {
  TModelPtr<TPageModel> from = selected();
  if (!from) return E_FAIL;
  TModelPtr<TChapterModel> chapter;
  switch (command) {
    case FIRST_SUB_CHAPTER:
      chapter.Attach(from->getFirstChapter());
      break;
    case PARENT_CHAPTER:
      chapter.Attach(from->getParent());
      // The requested side is ignored for a parent, which always goes to the left.
      side = LEFT;
      break;
    case NEXT_CHAPTER_IN_BOOK:
      chapter.Attach(from->getNextChapterInBook());
      break;
    // Execute sends only four commands here, so this is PREVIOUS_CHAPTER_IN_BOOK.
    default:
      chapter.Attach(from->getPreviousChapterInBook());
      break;
  }
  return chapter ? goToPage(chapter, side) : E_FAIL;
}

HRESULT TBookControler::pageByNumber(LONG number, LONG side) {
  if (number < 1) return E_FAIL;
  TModelPtr<TPageModel> page = pageAt(number);
  return page ? goToPage(page, side) : E_FAIL;
}

HRESULT TBookControler::givenPage(const VARIANT& arg, LONG side) {
  TModelPtr<TPageModel> page;
  LONG_PTR handle = 0;
  // A pointer passed as a number is tried first and goes through the registry check; a script
  // object is asked for its model otherwise.
  if (tlcontrol::pointerOfVariant(arg, handle)) {
    page = checkedModel<TPageModel>(handle, T_PAGE_MODEL_NAME);
  } else if (arg.vt == VT_DISPATCH && arg.pdispVal) {
    CComPtr<IScriptModelAccess> access;
    if (FAILED(arg.pdispVal->QueryInterface(__uuidof(IScriptModelAccess), reinterpret_cast<void**>(&access))) ||
        !access)
      return E_FAIL;
    HRESULT hr = access->GetModel(&handle);
    if (hr != S_OK) return hr;
    // The object added a reference; a number the registry does not know is never touched.
    if (!TMetaManager::checkModelPointerValidity(reinterpret_cast<const void*>(handle))) return E_FAIL;
    auto* model = reinterpret_cast<TObjectModel*>(handle);
    if (model->isKindOf(T_PAGE_MODEL_NAME)) page = static_cast<TPageModel*>(model);
    // Gives back the reference that GetModel added. This must follow the assignment, so that page
    // already holds its own.
    model->release();
  }
  return page ? goToPage(page, side) : E_FAIL;
}

HRESULT TBookControler::selectSide(LONG side) {
  TModelPtr<TPageModel> page;
  if (side == LEFT) page = primary();
  if (side == RIGHT) page = secondary();
  // page can only be set when there is a book. Any side other than LEFT or RIGHT changes nothing
  // and still succeeds.
  if (page) m_book->setSelectedPage(page, false);
  return S_OK;
}

// ---- edits ----

HRESULT TBookControler::resolvePosition(LONG position, IChapterControler** controler, LONG& index) {
  if (!controler) return E_INVALIDARG;
  *controler = nullptr;
  if (!m_book) return E_FAIL;
  // position may be rewritten below, so code keeps what the caller asked for.
  const LONG code = position;
  TModelPtr<TPageModel> place;
  if (code == AFTER_SELECTED || code == AFTER_PRIMARY) {
    place = code == AFTER_SELECTED ? selected() : primary();
    // A page outside the numbered list, such as one before the summary, cannot serve as an anchor,
    // so the item goes to the end of the summary.
    if (!place || m_book->getPagePosition(place) == 0) {
      place.Release();
      position = END_OF_SUMMARY;
    }
  } else if (code > 0) {
    place = pageAt(code);
    if (!place) return kNoSuchPage;
  }
  TModelPtr<TChapterModel> chapter;
  index = 0;
  if (position == END_OF_SUMMARY) {
    chapter = m_summary;
    if (chapter) index = chapter->getPageCount();
  } else if (place) {
    // The summary takes the item itself, at index 0, and so does a chapter when the caller asked
    // for AFTER_PRIMARY. For the other codes a chapter is handled like a plain page, and the item
    // goes into the chapter that contains it.
    if (place->isKindOf(T_SUMMARY_MODEL_NAME) || (code == AFTER_PRIMARY && place->isKindOf(T_CHAPTER_MODEL_NAME))) {
      chapter = static_cast<TChapterModel*>(static_cast<TPageModel*>(place));
    } else {
      chapter.Attach(place->getChapter());
      int at = 0;
      if (chapter) chapter->getPagePositionPtr(place, &at);
      index = at;
    }
  }
  // Reached without a chapter when the code names no place, for example 0 if that is not one of
  // the named codes, or when the page belongs to no chapter.
  if (!chapter) return E_FAIL;
  return tlcontrol::createChapterControler(static_cast<TChapterModel*>(chapter), controler);
}

STDMETHODIMP TBookControler::Add(VARIANT item, LONG position, LONG_PTR* page) {
  // Checked before anything is resolved, so a call that could not return its page changes nothing.
  if (!page) return E_INVALIDARG;
  CComPtr<IChapterControler> controler;
  LONG index = 0;
  HRESULT hr = resolvePosition(position, &controler, index);
  return FAILED(hr) ? hr : controler->Add(item, index, page);
}

STDMETHODIMP TBookControler::Copy(VARIANT item, LONG position, LONG_PTR* page) {
  if (!page) return E_INVALIDARG;
  CComPtr<IChapterControler> controler;
  LONG index = 0;
  HRESULT hr = resolvePosition(position, &controler, index);
  return FAILED(hr) ? hr : controler->Copy(item, index, page);
}

STDMETHODIMP TBookControler::Move(VARIANT item, LONG position) {
  // Released on leaving the method, including when the resolve step fails.
  CComPtr<IChapterControler> controler;
  LONG index = 0;
  HRESULT hr = resolvePosition(position, &controler, index);
  return FAILED(hr) ? hr : controler->Move(item, index);
}

STDMETHODIMP TBookControler::Remove(VARIANT item) {
  // A URL names no page to remove; converting it would only leave a new page behind.
  if (item.vt == VT_BSTR) return E_INVALIDARG;
  TModelPtr<TPageModel> page;
  HRESULT hr = TChapterControler::itemToPage(item, &page);
  if (FAILED(hr)) return hr;
  // A successful conversion may still yield no page, so the pointer is tested separately.
  if (!page) return E_FAIL;
  TModelPtr<TChapterModel> chapter;
  // Removal is carried out by a controller for the chapter that holds the page; a page without a
  // chapter cannot be removed here.
  chapter.Attach(page->getChapter());
  if (!chapter) return E_FAIL;
  CComPtr<IChapterControler> controler;
  if (FAILED(hr = tlcontrol::createChapterControler(static_cast<TChapterModel*>(chapter), &controler))) return hr;
  return controler->Remove(item);
}
