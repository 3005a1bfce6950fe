// The book and page operations of the windows: the read check, the trash, chapters, aliases and insertions.
#include "Interface/Utils/TBookUtils.h"

#include <vector>

#include "Control/TLControl.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TBookModel.h"
#include "Data/TReadPassword.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Data/Models/TTrash.h"
#include "Data/TDBManager.h"
#include "Data/TDBTransaction.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Interface/Utils/TBrowseDir.h"
#include "Interface/Utils/TPasswordDlg.h"
#include "Os/UserInterface/CProgressPane.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TSound.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"
#include "Platform/Gui/WinUser.h"
#include "Platform/MfcWin/AfxWin.h"

namespace {

// Carries out the windows' work on books, chapters and pages. Lookups go from the media library to
// a shelf or system book, or from a book's summary to its entries; smart pointers hold the
// references on the way, and a model picked out of them gets one more before it is handed to the
// caller. Both protection checks end in the same password loop. The two file imports each wrap all
// their paths in a single update transaction that is committed after the last one.
constexpr char kSecurityProperties[] = "Security Properties";
constexpr char kReadProtectedField[] = "ReadProtected";
constexpr char kReadPasswordField[] = "ReadPassword";
constexpr char kPageletTypeField[] = "Pagelet-Type";
constexpr UINT kNotAddedSound = 121;
constexpr UINT kProgressCancel = 65;
constexpr UINT kProgressStep = 572;
constexpr UINT kImportTitle = 573;
constexpr UINT kImportFile = 574;
constexpr UINT kImportFolder = 575;
constexpr int kImportAnimation = 1;

CString loaded(UINT id) {
  CString text;
  TLLoadString(id, text);
  return text;
}

// The password of a read-protected model; false when it is not protected.
bool readProtection(TObjectModel* model, CString& password) {
  if (!model) return false;
  TModelPtr<TPropertyObjectModel> security;
  security.Attach(model->getProperty(kSecurityProperties));
  bool protectedFlag = false;
  // A missing property, a missing field and a false flag all count as not protected, and password
  // is then left untouched.
  if (!security || !security->getBool(kReadProtectedField, protectedFlag) || !protectedFlag) return false;
  security->getString(kReadPasswordField, password);
  return true;
}

TModelPtr<TMediaLibraryModel> mediaLibrary() {
  TModelPtr<TMediaLibraryModel> library;
  // The result is not looked at here; a library that could not be had shows as a null pointer,
  // which the callers test.
  TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, &library, false);
  return library;
}

}  // namespace

bool TBookUtils::askPassword(WORD bookStyle, const CString& password) {
  for (;;) {
    // Each round builds a fresh dialog, so a wrong password brings up an empty-handed new one
    // until the text matches or the user cancels.
    TPasswordDlg dialog(bookStyle);
    const INT_PTR answer = dialog.DoModal();
    // A dialog that cannot be shown is a Cancel: asking again would never end.
    if (answer == IDCANCEL || answer == -1) return false;
    if (answer == IDOK && TReadPassword::matches(password, dialog.m_strPassword)) return true;
  }
}

bool TBookUtils::checkSecurity(TBookModel* book) {
  CString password;
  // A null book leaves here too, so the style below is read from a real one.
  if (!readProtection(book, password)) return true;
  return askPassword(static_cast<WORD>(book->getBookStyle()), password);
}

bool TBookUtils::checkSecurityFromTrash(TChapterModel* chapter) {
  CString password;
  if (!readProtection(chapter, password)) return true;
  // For the rest of this function MFC works in the application's module state, in which the
  // password dialog then opens; the former state comes back when the function returns.
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  // Style 0 stays in force when the chapter has no book mark property or the property has no style
  // field.
  long style = 0;
  TModelPtr<TPropertyObjectModel> mark;
  mark.Attach(chapter->getProperty(TTrash::kBookMarkProperty));
  if (mark) {
    short value = 0;
    if (mark->getShort(TTrash::kBookStyleField, value)) style = value;
  }
  return askPassword(static_cast<WORD>(style), password);
}

void TBookUtils::getLastPageBeforeIndex(TBookModel* book, TPageModel** page) {
  *page = book ? book->getPageAt(book->getPageCount()) : nullptr;
}

// Counts plain chapters alone. With the entries page, chapter A, page, chapter B, n = 1 gives B; a
// negative n or one past the last chapter gives null.
void TBookUtils::getChapter(TBookModel* book, int n, TChapterModel** chapter) {
  *chapter = nullptr;
  if (!book) return;
  TModelPtr<TSummaryModel> summary;
  summary.Attach(book->getSummary());
  if (!summary) return;
  TModelIterator* pages = summary->getPages();
  if (!pages) return;
  int seen = 0;
  while (pages->hasMoreElements()) {
    TModelPtr<TObjectModel> entry;
    entry.Attach(pages->nextElement());
    if (!entry || entry->getModelName() != T_CHAPTER_MODEL_NAME) continue;
    if (seen++ == n) {
      // The smart pointer drops its own reference at the end of this round, so the caller needs
      // one of its own.
      entry->addRef();
      *chapter = static_cast<TChapterModel*>(static_cast<TObjectModel*>(entry));
      break;
    }
  }
  // The iterator belongs to this function, which is why the loop is left by break and not by
  // return.
  delete pages;
}

bool TBookUtils::isBookCurrent(TBookModel* book) {
  if (!TContextModel::gContext) return false;
  TModelPtr<TBookModel> current;
  TContextModel::gContext->getBook(&current);
  // Compares the model pointers themselves, not titles or identifiers. Without this null test a
  // null book would count as current whenever no book is open.
  return current && static_cast<TBookModel*>(current) == book;
}

bool TBookUtils::isPageProperty(TPageModel* page) {
  if (!page) return false;
  TModelPtr<TPropertyObjectModel> properties;
  properties.Attach(page->getDefaultProperty(true));
  CString type;
  return properties && properties->getString(kPageletTypeField, type) && type == "property";
}

bool TBookUtils::isPageInTrash(TPageModel* page) { return page && TTrash::isPageInTrash(page); }

bool TBookUtils::isChapterTrash(TChapterModel* chapter) { return chapter && TTrash::isChapterTrash(chapter); }

// The trash plays the page's sound itself.
void TBookUtils::moveToTrash(TPageModel* page) {
  TTrash trash;
  trash.putInTrash(page);
}

void TBookUtils::findAlias(TBookModel* book, TBookAliasModel** alias) {
  *alias = nullptr;
  if (!book) return;
  TModelPtr<TMediaLibraryModel> library = mediaLibrary();
  if (!library) return;
  TModelPtr<TMediaShelfModel> shelf;
  shelf.Attach(library->getUserShelf());
  if (!shelf) return;
  TModelIterator* media = shelf->getMediums();
  if (!media) return;
  while (media->hasMoreElements()) {
    TModelPtr<TObjectModel> entry;
    entry.Attach(media->nextElement());
    // Shelf entries that are not aliases, and a null entry, come out of the cast as null and are
    // skipped.
    auto* candidate = dynamic_cast<TBookAliasModel*>(static_cast<TObjectModel*>(entry));
    if (!candidate) continue;
    TModelPtr<TBookModel> aliased;
    aliased.Attach(candidate->getAliasedBook());
    if (static_cast<TBookModel*>(aliased) != book) continue;
    candidate->addRef();
    // The walk goes on after a match, so a later alias replaces an earlier one, whose reference
    // has to be given back first.
    if (*alias) (*alias)->release();
    *alias = candidate;
  }
  delete media;
}

void TBookUtils::insertURL(TChapterModel* chapter, const char* url) {
  if (!chapter || !url) return;
  TModelPtr<TPageModel> page;
  if (!TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &page, true)) return;
  TModelPtr<TContentsBagModel> bag;
  // When no contents bag can be made the page is still inserted, just without content.
  if (TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, &bag, false)) {
    TModelPtr<TContentModel> content;
    content.Attach(bag->getContentForUrl(url));
    page->setContent(content, false);
  }
  TModelPtr<TPageModel> first;
  // An empty chapter has no first page whose number could be used, so the new page is then added
  // with addPage.
  if (chapter->getPageCount() > 0 && chapter->getPageAtPtr(1, &first) == 0 && first) {
    chapter->insertPageAt(page, first->getNumber());
    return;
  }
  chapter->addPage(page, true);
}

std::vector<CString> TBookUtils::droppedPaths(HDROP drop) {
  std::vector<CString> paths;
  // The index 0xFFFFFFFF asks for the number of files. The drop handle is not finished here and
  // stays with the caller.
  const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // With no buffer the call returns the length without the closing null, hence the extra byte: a
    // path of 300 characters gets a buffer of 301.
    const UINT length = DragQueryFile(drop, i, nullptr, 0);
    std::vector<char> buffer(length + 1, '\0');
    DragQueryFile(drop, i, buffer.data(), length + 1);
    paths.emplace_back(buffer.data());
  }
  return paths;
}

bool TBookUtils::importUnderProgress(const std::vector<CString>& paths,
                                     const std::function<void(const CString&)>& import) {
  const UINT count = UINT(paths.size());
  CWnd* main = AfxGetMainWnd();
  // A main window object without a window handle counts as none, and the pane then gets no parent.
  if (main && !main->GetSafeHwnd()) main = nullptr;
  // Keeps the user from working in the main window while the library is being changed; every
  // normal way out must reach the EnableWindow at the end.
  if (main) main->EnableWindow(FALSE);
  CProgressPane progress;
  progress.Create("CProgressPane", WS_CHILD, CRect(0, 0, 10, 10), main, 1);
  progress.SetTitle(loaded(kImportTitle));
  progress.SetCancel(loaded(kProgressCancel));
  progress.ChangeAnimation(kImportAnimation);
  progress.SetUpper(short(count));
  const CString stepFormat = loaded(kProgressStep);
  bool cancelled = false;
  {
    tldata::UpdateTransaction transaction;
    for (UINT counter = 1; counter <= count; ++counter) {
      // Asked before each path, so a path whose import has begun is finished first. A cancel
      // during the last path comes too late and the function still returns true.
      if (progress.IsProcessCanceled()) {
        cancelled = true;
        break;
      }
      const CString& path = paths[counter - 1];
      const DWORD attributes = ::GetFileAttributes(path);
      // The failure value has all bits set, the directory bit among them, so it must be ruled out
      // first or an unreadable path would be announced as a folder.
      const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
      CString comment, step;
      comment.FormatMessage(loaded(folder ? kImportFolder : kImportFile), (LPCSTR)path);
      step.FormatMessage(stepFormat, counter, count);
      progress.SetComment(comment);
      progress.SetStep(step);
      progress.SetPosition(short(counter));
      import(path);
    }
    // Reached after a cancel as well: what was imported before it is committed and stays in the
    // library.
    transaction.commit();
  }
  progress.DestroyWindow();
  if (main) main->EnableWindow(TRUE);
  return !cancelled;
}

void TBookUtils::insertOSFile(TChapterModel* chapter, HDROP drop) {
  if (!chapter || !drop) return;
  const std::vector<CString> paths = droppedPaths(drop);
  TModelPtr<TPageModel> first;
  chapter->getPageAtPtr(1, &first);
  // With an ordinary page first, TBrowseDir puts files in front of it and they keep their order: a
  // and b dropped on a chapter starting with P give a, b, P. An empty chapter is itself the
  // target.
  TPageModel* target = first ? static_cast<TPageModel*>(first) : chapter;
  TDBTransaction transaction(TGlobalsDB::getLibraryDBManager(), TDBManager::UPDATE_MODE);
  for (const CString& path : paths) {
    TBrowseDir browse;
    browse.SetCallback(nullptr);
    // Depth 0 means no limit, so nested folders are walked to the bottom.
    browse.SetMaxDepth(0);
    browse.Reset();
    // The position -2 keeps Run from taking its target from the current selection, which -1 would
    // do. The result is ignored, so one path that fails does not stop the rest.
    browse.Run(path, target, 1, -2);
  }
  transaction.commit();
}

bool TBookUtils::isFirstLevelChapter(TPageModel* page) {
  // The model name must match exactly. A chapter inside another chapter passes this line but fails
  // the parent test below, since its parent is not the summary.
  if (!page || page->isKindOf(T_SUMMARY_MODEL_NAME) || page->getModelName() != T_CHAPTER_MODEL_NAME) return false;
  TModelPtr<TChapterModel> parent;
  parent.Attach(page->getChapter());
  return parent && parent->isKindOf(T_SUMMARY_MODEL_NAME);
}

void TBookUtils::getTrash(TChapterModel** trash) {
  *trash = nullptr;
  TModelPtr<TBookModel> catalog;
  getSystemBook(TMediaLibraryModel::CATALOG_BOOK, &catalog);
  if (!catalog) return;
  TModelPtr<TPageModel> found;
  found.Attach(catalog->findPageByIdentifier(TTrash::kTrashIdentifier));
  if (!found) {
    // A catalog without the identifier has its second page taken as the trash and marked, so that
    // the next call finds it by identifier.
    found.Attach(catalog->getPageAt(2));
    if (found) found->setIdentifier(TTrash::kTrashIdentifier);
  }
  auto* chapter = dynamic_cast<TChapterModel*>(static_cast<TPageModel*>(found));
  if (!chapter) return;
  chapter->addRef();
  *trash = chapter;
}

void TBookUtils::getSystemBook(long kind, TBookModel** book) {
  *book = nullptr;
  TModelPtr<TMediaLibraryModel> library = mediaLibrary();
  if (!library) return;
  TModelPtr<TMediumModel> medium;
  medium.Attach(library->getSystemBook(int(kind)));
  // A medium that is not a book, or none at all, becomes null here and the caller gets null.
  auto* found = dynamic_cast<TBookModel*>(static_cast<TMediumModel*>(medium));
  if (!found) return;
  found->addRef();
  *book = found;
}

void TBookUtils::addUrlPage(const CString& url, IBookControler** controler, TPageModel** page) {
  *controler = nullptr;
  *page = nullptr;
  if (FAILED(CoCreateInstance(CLSID_TBookControler, nullptr,
                              CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                              __uuidof(IBookControler), reinterpret_cast<void**>(controler))) ||
      !*controler)
    return;
  CComBSTR text(tomelo::com::toUtf16(static_cast<LPCSTR>(url)).c_str());
  VARIANT item;
  VariantInit(&item);
  item.vt = VT_BSTR;
  // The variant merely borrows the string, which text frees on return; a VariantClear on item
  // would free it twice.
  item.bstrVal = text;
  LONG_PTR added = 0;
  // The end of the summary is tried only when the first Add fails. If both fail, page stays null
  // but the controller is still handed out, and the caller has to release it.
  if (FAILED((*controler)->Add(item, IBookControler::AFTER_SELECTED, &added)) &&
      FAILED((*controler)->Add(item, IBookControler::END_OF_SUMMARY, &added))) {
    TSoundManager::PlayFromResource(kNotAddedSound);
    return;
  }
  *page = reinterpret_cast<TPageModel*>(added);
}

bool canRemoveBook(TBookModel* book) { return !isSystemBook(book) && !isModifyProtected(book); }

// Asks nothing about system books, unlike canRemoveBook: one of their pages may go if neither the
// book's modify protection nor the page's own flag forbids it.
bool canRemoveOnlyPage(TPageModel* page) {
  if (!page) return false;
  TModelPtr<TBookModel> book;
  book.Attach(page->getBook());
  if (isModifyProtected(book)) return false;
  return (getPageBehaviour(page) & PAGE_NOT_REMOVABLE) == 0;
}
