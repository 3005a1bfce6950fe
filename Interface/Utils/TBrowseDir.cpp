// The folder importer: the walk of a folder or one file, the places of the new pages, and the addresses of files and shortcuts.
#include "Interface/Utils/TBrowseDir.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "Control/TLControl.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TSummaryModel.h"
#include "Interface/Utils/TShortcut.h"
#include "Interface/Wizard/TCallbackData.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TPath.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/ShellLink.h"
#include "Platform/Mfc/CFile.h"

namespace {

// Turns a file or a folder tree into pages of a book. Run settles the target chapter and position,
// makes a chapter for a folder if asked, then lists the entries: subfolders go back into Run,
// files become an address and a title and are added through a chapter controller. The depth count
// is a member shared by all levels of that recursion, so Reset belongs before each outer Run.
// Links and shortcuts are replaced by what they point to, or skipped.
constexpr DWORD kStateBits = 0x3;
constexpr UINT IDS_BROWSE_PROGRESS = 803;
constexpr char kBookFileExtension[] = ".plx";

// The addresses a page may be made of from an Internet shortcut; a script address is not one.
CString extensionOf(const CString& path) {
  CString copy = path, extension;
  TPath::FindExtension(copy, extension);
  // Lower case lets the comparisons with ".lnk", ".url" and the like hold for names such as
  // "A.LNK".
  extension.MakeLower();
  return extension;
}

// The text of an HTML file's TITLE element (the first 64 KB of the file read), its white space collapsed and the
// common character references decoded; empty for other files and titles that are empty.
CString htmlTitleOf(const CString& path) {
  const CString extension = extensionOf(path);
  if (extension != ".htm" && extension != ".html" && extension != ".xhtml" && extension != ".shtml") return CString();
  FILE* file = std::fopen(path, "rb");
  if (!file) return CString();
  std::string head(65536, '\0');
  // Cut to the bytes really read. A title that does not end within them is not found, and the page
  // then gets the file's name.
  head.resize(std::fread(head.data(), 1, head.size(), file));
  std::fclose(file);
  // Tags are searched in the lower-case copy and the title is cut from the original; both have the
  // same length, so the offsets fit and the title keeps its case.
  std::string lower = head;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  size_t open = lower.find("<title");
  // A failed search passes npos on to the next steps, so one test at the end covers all three. For
  // "<title>Hi</title>" open is 0, start 6 and end 9, which cuts two characters from 7.
  size_t start = open == std::string::npos ? open : lower.find('>', open);
  size_t end = start == std::string::npos ? start : lower.find("</title", start);
  if (end == std::string::npos) return CString();
  std::string text;
  const std::string raw = head.substr(start + 1, end - start - 1);
  static const std::pair<const char*, char> kReferences[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&nbsp;", ' '}};
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '&') {
      for (auto [name, ch] : kReferences)
        if (raw.compare(i, std::strlen(name), name) == 0) {
          c = ch;
          // One less than the reference's length, because the loop adds the last step. Decoded
          // text is not looked at again, so "&amp;lt;" gives "&lt;".
          i += std::strlen(name) - 1;
          break;
        }
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      // Leading space is dropped and a run becomes one blank; a decoded "&nbsp;" is a blank by now
      // and joins the run.
      if (!text.empty() && text.back() != ' ') text += ' ';
      continue;
    }
    text += c;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return CString(text.c_str());
}

// The 0-based index of page in chapter; -1 when it is not there.
long indexIn(TChapterModel* chapter, TPageModel* page) {
  int position = 0;
  // The chapter counts positions from 1, so 0 or less means not found.
  if (chapter->getPagePositionPtr(page, &position) != 0 || position <= 0) return -1;
  return position - 1;
}

VARIANT bstrVariant(const CString& text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  // The string belongs to the returned variant, and the caller must clear it.
  v.bstrVal = SysAllocString(tomelo::com::toUtf16(static_cast<LPCSTR>(text)).c_str());
  return v;
}

// What the controller handed out, taken with the reference it carries.
TModelPtr<TPageModel> takePage(LONG_PTR handle) {
  TModelPtr<TPageModel> page;
  if (handle) page.Attach(reinterpret_cast<TPageModel*>(handle));
  return page;
}

}  // namespace

TBrowseDir::TBrowseDir() : m_dwState(1) {}

// The callback and the depth limit are kept.
void TBrowseDir::Reset() {
  m_nDepth = 0;
  m_nCount = 0;
  m_nLast = -1;
  m_dwState = (m_dwState & ~kStateBits) | 1;
}

void TBrowseDir::reportProgress(const char* path) {
  if (!m_pCallback || !m_pCallback->m_pCallback) return;
  CString whole = path, name;
  TPath::RemoveBackslash(whole);
  TPath::FindFileName(whole, name);
  CString text;
  text.FormatMessage(IDS_BROWSE_PROGRESS, static_cast<LPCSTR>(name));
  ReportProgress(m_pCallback, 1, 0, 0, text);
}

long TBrowseDir::Run(const char* path, TPageModel* target, int makeFolderChapter, long position) {
  TModelPtr<TPageModel> heldTarget;
  long offset = 0;
  // Position -1 replaces the passed target by the current book's selected page. Other values leave
  // the target alone; those from 0 up are an index that moves on with each file.
  const bool fromSelection = position == -1;
  if (fromSelection) {
    TModelPtr<TBookModel> book;
    if (TContextModel::gContext) TContextModel::gContext->getBook(&book);
    if (book) {
      book->getSelectedPage(&heldTarget);
      TModelPtr<TPageModel> secondary;
      book->getSecondaryPage(&secondary);
      if (heldTarget && heldTarget == secondary) offset = -1;
    }
    target = heldTarget;
  }
  // Tested after the selection has been looked up, since that may have just set the target, or
  // left it null.
  if (!path || !target) return E_INVALIDARG;

  CFileFind found;
  if (!found.FindFile(path)) return STG_E_FILENOTFOUND;
  // CFileFind has the attributes and name ready only after the first FindNextFile.
  found.FindNextFile();
  const bool isFolder = found.IsDirectory() != FALSE;
  const CString fileName = found.GetFileName();
  found.Close();

  TModelPtr<TChapterModel> chapter;
  if (target->isKindOf(T_CHAPTER_MODEL_NAME)) {
    chapter = static_cast<TChapterModel*>(target);
  } else {
    chapter.Attach(target->getChapter());
    if (!chapter) {
      TModelPtr<TBookModel> book;
      book.Attach(target->getBook());
      if (book) chapter.Attach(book->getSummary());
    }
    // A selected page at index 3 gives 3, or 2 when it is also the secondary page.
    if (chapter && fromSelection) position = indexIn(chapter, target) + offset;
  }
  if (!chapter) return E_FAIL;
  // A chapter as the selection keeps the place -1, moved by the spread's offset, for the controller.
  if (fromSelection && target == static_cast<TPageModel*>(static_cast<TChapterModel*>(chapter))) position += offset;

  CComPtr<IChapterControler> controler;
  HRESULT hr = tlcontrol::createChapterControler(nullptr, &controler);
  if (FAILED(hr) || !controler) {
    TL_TRACE(TErr::D_LOG, TErr::G_INF, TErr::NO_ID, "Controler create fail");
    return FAILED(hr) ? hr : E_NOINTERFACE;
  }

  bool deeper = false;
  if (makeFolderChapter && isFolder) {
    TModelPtr<TChapterModel> folderChapter;
    if (!TMetaManager::createModelInstance(T_CHAPTER_MODEL_NAME, &folderChapter, true)) return E_FAIL;
    // The controller first works on the parent, where the folder's chapter goes, and is switched
    // to the new chapter before the files are added.
    controler->SetChapter(tlcontrol::modelHandle(static_cast<TObjectModel*>(static_cast<TChapterModel*>(chapter))));
    LONG_PTR added = 0;
    hr = controler->Add(tlcontrol::modelVariant(static_cast<TObjectModel*>(static_cast<TChapterModel*>(folderChapter))),
                        LONG(position), &added);
    // Takes the reference that Add handed out and drops it at once; folderChapter holds its own.
    takePage(added);
    if (FAILED(hr)) {
      // The chapter was already created and has no place in the book, so it is removed again.
      folderChapter->destroy();
      return hr;
    }
    folderChapter->setTitle(fileName);
    addPageBehaviour(folderChapter, PAGE_USER_TITLE);
    // Chapter and target must both change, or the new chapter's files would be placed by a page of
    // the parent. Position 0 then fills it from the start.
    chapter = folderChapter;
    target = folderChapter;
    position = 0;
    ++m_nDepth;
    deeper = true;
    // With a limit of 1 the outer folder is filled, while a subfolder reaches depth 2 and gets
    // just its empty chapter. The count is lowered by hand because the guard does not exist yet.
    if (m_nMaxDepth && m_nDepth > m_nMaxDepth) {
      --m_nDepth;
      return S_FALSE;
    }
  }
  // Leaves the folder's level whatever the way out.
  struct DepthGuard {
    int& depth;
    bool active;
    ~DepthGuard() {
      if (active) --depth;
    }
  } guard{m_nDepth, deeper};

  reportProgress(path);

  CString base = path;
  CFileFind listing;
  if (isFolder) {
    m_dwState &= ~kStateBits;
    TPath::RemoveBackslash(base);
    if (!listing.FindFile(base + "/*.*")) return STG_E_FILENOTFOUND;
    base += "/";
  } else {
    TPath::RemoveFileSpec(base);
    // For a single file the listing finds that file alone, and the loop below runs once.
    if (!listing.FindFile(path)) return STG_E_FILENOTFOUND;
    base += "/";
  }
  TObjectModel* chapterObject = static_cast<TChapterModel*>(chapter);
  controler->SetChapter(tlcontrol::modelHandle(chapterObject));

  const bool targetIsPage = target != static_cast<TPageModel*>(static_cast<TChapterModel*>(chapter));
  // New pages go one after another before a target page, by its index as it moves on.
  const long pageOffset = (fromSelection && m_nDepth == 0) ? offset : 0;
  hr = S_OK;
  for (BOOL more = TRUE; more;) {
    // FindNextFile returns FALSE on the last entry while still delivering it, so the entry is
    // handled before the loop tests the value.
    more = listing.FindNextFile();
    // Without the dots test the walk would enter the folder itself and its parent again and again.
    if (listing.IsDots() || listing.MatchesMask(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
    const CString name = listing.GetFileName();
    const bool isLink = listing.MatchesMask(FILE_ATTRIBUTE_REPARSE_POINT) != FALSE;
    // A linked folder is not walked, which keeps a link to a parent folder from causing an endless
    // recursion; it goes on to makeAddress as a link.
    if (listing.IsDirectory() && !isLink) {
      // The inner Run makes its own controller, so this one keeps its chapter. Its result is
      // dropped, and a subfolder that fails does not stop its neighbours.
      Run(base + name, chapter, 1, -2);
      continue;
    }
    CString address = base + name;
    if (!makeAddress(address, isLink)) continue;
    // An HTML file is titled as its TITLE says, as the page would be; other files by their names.
    CString title = htmlTitleOf(base + name);
    const bool ownTitle = !title.IsEmpty();
    if (!ownTitle) {
      title = name;
      TPath::RemoveExtension(title);
    }

    long place = position;
    // Looked up anew for each file because every insertion pushes the target on: a target at index
    // 2 gives places 2, 3, 4, or 1, 2, 3 with an offset of -1.
    if (targetIsPage) place = indexIn(chapter, target) + pageOffset;
    else if (position >= 0) ++position;

    VARIANT item = bstrVariant(address);
    LONG_PTR added = 0;
    // A failed Add does not end the walk; the next entries are still tried.
    hr = controler->Add(item, LONG(place), &added);
    VariantClear(&item);
    TModelPtr<TPageModel> page = takePage(added);
    if (SUCCEEDED(hr) && page) {
      page->setTitle(title);
      // The flag is set just for titles taken from the file name; one read from the TITLE element
      // leaves it off.
      if (!ownTitle) addPageBehaviour(page, PAGE_USER_TITLE);
    }
  }
  return hr;
}

bool TBrowseDir::makeAddress(CString& path, bool isLink) {
  const CString extension = extensionOf(path);
  // The link attribute counts before the extension, so a link named "a.url" is followed as a link
  // and not read as an Internet shortcut.
  if (isLink || extension == ".lnk") return addressOfLink(path);
  if (extension == ".url" || extension == ".desktop") return addressOfInternetShortcut(path);
  path = "file://" + path;
  return true;
}

bool TBrowseDir::addressOfLink(CString& path) {
  CString targetPath;
  if (!TShortcut::ReadTarget(path, targetPath)) return false;
  // Links to folders and to book files make no page; the caller skips the entry.
  if (TPath::IsDirectory(targetPath)) return false;
  if (extensionOf(targetPath) == kBookFileExtension) return false;
  path = CString("file://") + targetPath;
  return true;
}

bool TBrowseDir::addressOfInternetShortcut(CString& path) {
  CString address;
  if (!TShortcut::ReadUrl(path, address)) return false;
  // Only addresses that show a document become pages: a script address would run in the page's place.
  if (!TShortcut::IsDocumentAddress(address)) {
    TL_TRACE(TErr::D_OUT | TErr::D_LOG, TErr::G_WAR, TErr::NO_ID, "Can't import the address (%1) of (%2) shortcut",
             static_cast<LPCSTR>(address), static_cast<LPCSTR>(path));
    return false;
  }
  path = address;
  return true;
}
