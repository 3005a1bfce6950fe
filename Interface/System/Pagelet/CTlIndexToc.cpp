// The index pagelet's tree: the pages of a book's index as a flat list, taking dropped files and addresses into the
// book's summary.
#include "Interface/System/Pagelet/CTlIndexToc.h"

#include <memory>
#include <string>
#include <utility>

#include "Control/TLControl.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Interface/Main/TOleDataObject.h"
#include "Interface/Utils/TBookUtils.h"
#include "Interface/Utils/TBrowseDir.h"
#include "Interface/Utils/TInterfaceUtils.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TSound.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"
#include "Platform/Win32/Files.h"
#include "Platform/Win32/GlobalMemory.h"

namespace {

// Fills a tree once with the pages of one index chapter, as root rows, then keeps it current
// through that chapter's add and remove messages. Drops take another path: they go into the
// summary of the index's book, so the drop code itself inserts no row here. OnDragEnter judges the
// data and stores the answer that OnDragOver repeats until the next drag enters. TocImportFiles
// and TocAddUrl take target and position from their caller and touch no member of this tree.
constexpr UINT kSoundRefused = 122;
constexpr UINT kSoundAdded = 106;
constexpr UINT kSoundDone = 110;
// The file name of the first descriptor of a "FileGroupDescriptor" block.
constexpr SIZE_T kLinkNameOffset = 76;
constexpr char kBookFileExtension[] = ".plx";

// Compares the text from the last dot on, ignoring case: "Plan.PLX" matches, "plan.plx.bak" gives
// ".bak" and does not, and a path without a dot is no book file.
bool isBookFile(const CString& path) {
  const int dot = path.ReverseFind('.');
  return dot >= 0 && path.Mid(dot).CompareNoCase(kBookFileExtension) == 0;
}

// The title a dropped address gets: the shortcut's name without its extension, else the address.
CString titleOfUrl(COleDataObject* data, const CString& url) {
  if (!TocDropOffers(data, TOleDataObject::CF_SHELL_LINK_NAME)) return url;
  CString name = TocDropText(data, TOleDataObject::CF_SHELL_LINK_NAME, kLinkNameOffset);
  // Only the last extension goes, so "v1.2.url" becomes "v1.2". A dot at position 0 is kept, since
  // cutting there would leave no title.
  if (const int dot = name.ReverseFind('.'); dot > 0) name = name.Left(dot);
  return name.IsEmpty() ? url : name;
}

}  // namespace

bool TocOffersUrl(COleDataObject* data) {
  return TocDropOffers(data, TInterfaceUtils::gURLFormat) || TocDropOffers(data, TInterfaceUtils::gNBookmarkFormat);
}

DROPEFFECT TocFileOrUrlEffect(COleDataObject* data) {
  // Files win when the data offers both kinds; OnDrop tests in the same order, so the effect shown
  // and the branch taken agree.
  if (TocDropOffers(data, CF_HDROP)) return DROPEFFECT_COPY;
  if (!TocOffersUrl(data)) return DROPEFFECT_NONE;
  const CString url = TocDropText(data, CF_TEXT);
  // The word is sought anywhere in the text, so "javascript:" is caught at position 4.
  if (url.Find("script:") >= 0) return DROPEFFECT_NONE;
  return url.Find("mailto:") < 0 ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

BEGIN_MESSAGE_MAP(CTlIndexToc, CTlTreeTocWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_CONTEXTMENU()
  ON_COMMAND(ID_DELETE_BOOK, OnDeleteBook)
  ON_COMMAND(ID_DELETE_BOOK_TOO, OnDeleteBook)
END_MESSAGE_MAP()

CTlIndexToc::CTlIndexToc(TPageModel* index) : m_index(index) { SetTreeStyle(0); }

CTlIndexToc::~CTlIndexToc() = default;

int CTlIndexToc::OnCreate(LPCREATESTRUCT create) {
  if (CTlTreeTocWnd::OnCreate(create) == -1) return -1;
  CreateTocColumns();
  if (!m_index) return 0;
  {
    // The whole walk over the index runs inside one read transaction, closed before the listener
    // is attached.
    tldata::ReadTransaction level;
    std::unique_ptr<TModelIterator> pages(m_index->getPages());
    while (pages && pages->hasMoreElements()) {
      TModelPtr<TObjectModel> page;
      // Attach adopts the reference nextElement hands over; the pointer gives it back at the end
      // of each round.
      page.Attach(pages->nextElement());
      // The kind test makes the static cast valid; entries of another kind get no row.
      if (page && page->isKindOf(T_PAGE_MODEL_NAME)) InsertModelItem(static_cast<TPageModel*>(static_cast<TObjectModel*>(page)), TVI_ROOT, TVI_LAST);
    }
    level.commit();
  }
  m_listener = ListenToChapter(m_hWnd, m_index);
  return 0;
}

void CTlIndexToc::OnDestroy() {
  StopListening(m_index, m_listener);
  CTlTreeTocWnd::OnDestroy();
}

LRESULT CTlIndexToc::OnChapterAddPage(WPARAM wParam, LPARAM lParam) {
  TocMessageModels models(wParam, lParam);
  // A model that is null or no page yields null here, and the tree stays as it was.
  auto* page = dynamic_cast<TPageModel*>(models.second);
  HTREEITEM added = page ? InsertModelItem(page, TVI_ROOT, TVI_LAST) : nullptr;
  if (!added) return 1;
  TModelPtr<TBookModel> book;
  book.Attach(page->getBook());
  // Column 1 holds a page's position in its book, so the rows behind the new one are read again
  // from the book and repainted.
  for (HTREEITEM item = m_tree.GetNextPreorderItem(added); item && book; item = m_tree.GetNextPreorderItem(item)) {
    if (auto* record = dynamic_cast<CTlModelItem*>(m_tree.GetRecord(item))) {
      record->SetValue(1, book->getPagePosition(record->GetModel()));
      RepaintItem(item);
    }
  }
  return 1;
}

LRESULT CTlIndexToc::OnChapterRemovePage(WPARAM wParam, LPARAM lParam) {
  TocMessageModels models(wParam, lParam);
  // A page without a row here is ignored.
  if (HTREEITEM item = FindItem(models.second)) m_tree.DeleteBranch(item);
  return 0;
}

// ---- drops ----

DROPEFFECT CTlIndexToc::OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point) {
  CTlTreeTocWnd::OnDragEnter(data, keyState, point);
  // A read-only tree refuses before the data is even looked at.
  m_dropAnswer = IsReadOnly() ? DROPEFFECT_NONE : TocFileOrUrlEffect(data);
  return m_dropAnswer;
}

DROPEFFECT CTlIndexToc::OnDragOver(COleDataObject*, DWORD, CPoint) { return m_dropAnswer; }

BOOL CTlIndexToc::OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point) {
  CTlTreeTocWnd::OnDrop(data, effect, point);
  if (TocDropOffers(data, CF_HDROP)) {
    // The result of the import is not passed on: TRUE tells the drag source that the data was of a
    // kind taken here.
    DropFiles(data);
    return TRUE;
  }
  if (TocOffersUrl(data)) {
    DropUrl(data);
    return TRUE;
  }
  TSoundManager::PlayFromResource(kSoundRefused);
  return FALSE;
}

TPageModel* CTlIndexToc::TargetChapter() {
  TModelPtr<TBookModel> book;
  if (m_index) book.Attach(m_index->getBook());
  // The summary carries its own reference, so it outlives the local book pointer; callers must
  // adopt it with Attach.
  return book ? book->getSummary() : nullptr;
}

void CTlIndexToc::DropFiles(COleDataObject* data) {
  TModelPtr<TPageModel> target;
  target.Attach(TargetChapter());
  TocImportFiles(*this, data, target, IBookControler::END_OF_SUMMARY);
}

void CTlIndexToc::DropUrl(COleDataObject* data) {
  TModelPtr<TPageModel> target;
  target.Attach(TargetChapter());
  // The position is a chapter controller's constant because TocAddUrl adds through that interface,
  // while DropFiles passes one of the book controller's.
  TocAddUrl(*this, data, target, IChapterControler::APPEND);
}

bool TocImportFiles(CCmdTarget& owner, COleDataObject* data, TPageModel* target, LONG position) {
  HGLOBAL block = data ? data->GetGlobalData(CF_HDROP) : nullptr;
  if (!block) return false;
  const std::vector<CString> paths = TBookUtils::droppedPaths(static_cast<HDROP>(block));
  owner.BeginWaitCursor();
  TBookUtils::importUnderProgress(paths, [&](const CString& path) {
    // Without a target every path is passed over, yet the function still returns true: the result
    // says that file data was there, not that anything was imported.
    if (isBookFile(path) || !target) return;
    // Every path goes to the same place.
    TBrowseDir browse;
    browse.SetCallback(nullptr);
    browse.Reset();
    browse.Run(path, target, 1, position);
  });
  owner.EndWaitCursor();
  ::GlobalFree(block);
  return true;
}

bool TocAddUrl(CCmdTarget& owner, COleDataObject* data, TPageModel* target, LONG position) {
  const CString url = TocDropText(data, CF_TEXT);
  const CString title = titleOfUrl(data, url);
  CComPtr<IChapterControler> controler;
  // Leaving here is harmless to the state: neither the wait cursor nor the transaction has begun.
  if (FAILED(tlcontrol::createChapterControler(target, &controler)) || !controler) return false;
  owner.BeginWaitCursor();
  // Adding the page and setting its title share this one transaction.
  tldata::UpdateTransaction level;
  VARIANT item;
  VariantInit(&item);
  item.vt = VT_BSTR;
  // The variant owns this UTF-16 copy of the address until VariantClear frees it.
  item.bstrVal = SysAllocString(tomelo::com::toUtf16(static_cast<LPCSTR>(url)).c_str());
  LONG_PTR added = 0;
  const HRESULT hr = controler->Add(item, position, &added);
  // The new page comes with a reference for the caller.
  TModelPtr<TPageModel> page;
  // Adopted before the result is tested, so the reference is given back even if Add fails after
  // setting it.
  if (added) page.Attach(reinterpret_cast<TPageModel*>(added));
  if (SUCCEEDED(hr)) {
    TSoundManager::PlayFromResource(kSoundAdded);
    TSoundManager::PlayFromResource(kSoundDone);
    if (page) page->setTitle(title);
  }
  VariantClear(&item);
  level.commit();
  owner.EndWaitCursor();
  return SUCCEEDED(hr);
}
