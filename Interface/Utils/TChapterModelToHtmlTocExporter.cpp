// The contents page of a chapter: head, one script line per menu and entry of the tree, tail; the logo page, images and script beside it.
#include "Interface/Utils/TChapterModelToHtmlTocExporter.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "Collections/TLockedArray.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/THTMLString.h"
#include "Os/Utils/TMimeHelpers.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TRandomString.h"
#include "Os/Utils/TSystemInfo.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"
#include "Platform/Mfc/Collections.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Resources.h"

namespace {

// Writes a chapter's contents page and the files it refers to into one temporary folder, which the
// first export makes and the destructor removes. Texts, line templates, images and script come
// from resources by number. An export writes the logo first, since the logo page needs its file
// name, then walks the tree into a buffer, sets head and tail around it and adds the images and
// script. The walk threads a running number, a menu name and shared buffer and name lists through
// its Context, so the order of visits decides the numbering.
enum : UINT {
  kHead = 11000,
  kTail = 11001,
  kLogoPageName = 11002,
  kLogoPage = 11003,
  kScriptName = 11004,
  kScript = 10559,
  kScriptFirst = 25913,
  kScriptSecond = 25914,
  kMenuLine = 11006,
  kChapterEntryLine = 11007,
  kChapterMenuLine = 11008,
  kPageLine = 11009,
  kImageNameFirst = 11010,
  kImageFirst = 23007,
  kImageCount = 13,
};
const LPCSTR kHtmlType = MAKEINTRESOURCE(23);
constexpr int kLogoSlot = 1;
constexpr size_t kPiece = 4096;

// Stands in whenever no factory is set, so that create can call gFactory without a null check.
TTocBranding* noBranding(TBookModel*) { return nullptr; }
TTocBranding::Factory gFactory = &noBranding;

CString loaded(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

template <class... A>
CString line(UINT id, const A&... args) {
  CString text;
  text.FormatMessage(id, args...);
  return text;
}

// Written whole or not at all: a file that cannot be made or written is left out.
bool writeFile(const CString& path, const void* data, size_t size) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  const char* bytes = static_cast<const char*>(data);
  bool written = true;
  for (size_t done = 0; done < size && written; done += kPiece) {
    const size_t piece = size - done < kPiece ? size - done : kPiece;
    written = std::fwrite(bytes + done, 1, piece, file) == piece;
  }
  // fclose comes first in the test so that the file is closed even after a failed write; its own
  // result counts because buffered bytes may reach the disk only then.
  return std::fclose(file) == 0 && written;
}

bool copyFile(const CString& from, const CString& to) {
  std::FILE* in = std::fopen(from, "rb");
  if (!in) return false;
  std::FILE* out = std::fopen(to, "wb");
  if (!out) {
    std::fclose(in);
    return false;
  }
  char piece[kPiece];
  bool copied = true;
  for (size_t read; copied && (read = std::fread(piece, 1, sizeof piece, in)) > 0;)
    copied = std::fwrite(piece, 1, read, out) == read;
  // fread gives 0 both at the end of the file and on an error, so ferror tells them apart; it must
  // be asked before the stream is closed.
  copied = !std::ferror(in) && copied;
  std::fclose(in);
  return std::fclose(out) == 0 && copied;
}

// Each step passes null on to the next, so a missing module, a missing resource and a failed load
// all end at the one test of bytes, before any file is made.
bool writeResource(HMODULE module, LPCSTR name, LPCSTR type, const CString& path) {
  HRSRC found = module ? FindResource(module, name, type) : nullptr;
  HGLOBAL data = found ? LoadResource(module, found) : nullptr;
  const void* bytes = data ? LockResource(data) : nullptr;
  if (!bytes) return false;
  const bool written = writeFile(path, bytes, SizeofResource(module, found));
  FreeResource(data);
  return written;
}

CString extensionOfMime(const CString& mime) {
  CString extension;
  TSystemMimeHelper().GetExtensionFromMimeType(mime, extension);
  return extension;
}

CString mimeOfExtension(const CString& extension) {
  CString mime;
  TSystemMimeHelper().GetMimeTypeFromExtension(extension, mime);
  return mime;
}

// ReverseFind gives -1 when there is no slash, and the added 1 turns that into 0, so a bare name
// comes back whole; "a/b.gif" has its slash at 1 and gives "b.gif".
CString lastComponent(const CString& path) { return path.Mid(path.ReverseFind('/') + 1); }

CString extensionOf(CString path) {
  CString extension;
  TPath(path).FindExtension(extension);
  return extension;
}

bool isFile(const CString& path) {
  struct stat st;
  return !path.IsEmpty() && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// The local copy of an image's address and its MIME type: a cache entry ("Filter", then "Network"), else the
// file the address names.
bool localCopy(const CString& url, CString& file, CString& mime) {
  const CComBSTR internal(static_cast<LPCSTR>(TPelinorUrl(url, 0).extendedUrlString(true)));
  for (const char* cache : {"Filter", "Network"}) {
    CComPtr<IPelinorCacheEntry> entry;
    // Only a failed lookup moves on to the next cache. The first entry found decides the result,
    // even when it has no local file.
    if (FAILED(CacheGetEntry(internal, CComBSTR(cache), &entry, 1)) || !entry) continue;
    CComBSTR type, body;
    entry->GetHeader(CComBSTR("X-Mime-Type"), 0, &type);
    mime = type ? CString(tomelo::com::toUtf8(type).c_str()) : CString();
    // Without a type in the entry's header the address's extension decides, and an address with no
    // extension counts as ".htm".
    if (mime.IsEmpty()) {
      CString extension = TUrl(url).getExtension();
      mime = mimeOfExtension(extension.IsEmpty() ? CString(".htm") : extension);
    }
    entry->GetLocalFile(&body);
    file = body ? CString(tomelo::com::toUtf8(body).c_str()) : CString();
    return !file.IsEmpty();
  }
  CString path = url;
  // A "file:" address must be turned into a plain path before stat can find it; other text is
  // tried as a path as it stands.
  if (url.Left(5).CompareNoCase("file:") == 0) {
    TUrl canonical(url);
    canonical.canonicalize(TUrl::kCanonicalFlags);
    path = canonical.getFile();
  }
  if (!isFile(path)) return false;
  file = path;
  mime = mimeOfExtension(extensionOf(path));
  return true;
}

}  // namespace

// Passing null brings back the default factory.
void TTocBranding::setFactory(Factory factory) { gFactory = factory ? factory : &noBranding; }

TTocBranding* TTocBranding::create(TBookModel* book) { return gFactory(book); }

TChapterModelToHtmlTocExporter::~TChapterModelToHtmlTocExporter() {
  if (!m_strFolder.IsEmpty()) TPath::RemoveDirectoryA(m_strFolder);
}

// Works in one pass over the source, so the backslashes it adds are not escaped again. The text
// a"<b becomes a\"\x3Cb; a script reads exactly two hex digits after \x, so the b that follows
// stays a letter of its own.
CString TChapterModelToHtmlTocExporter::escapeForScript(const CString& text) {
  CString out;
  for (int i = 0; i < text.GetLength(); ++i) {
    const char c = text[i];
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c == '\'') out += "\\'";
    else if (c == '<') out += "\\x3C";
    else out += c;
  }
  return out;
}

// One pass keeps the ampersands of the added entities from being escaped again: "<&" gives
// "&lt;&amp;".
CString TChapterModelToHtmlTocExporter::escapeForHtml(const CString& text) {
  CString out;
  for (int i = 0; i < text.GetLength(); ++i) {
    switch (const char c = text[i]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Tries 0, 1, 2 and so on until lstat fails. lstat looks at a link itself, so a link whose target
// is gone still counts as taken. The folder is only named here; exportChapter creates it.
CString TChapterModelToHtmlTocExporter::makeFolder() {
  const CString base = TSystemInfo::GetTempPathA();
  for (int n = 0;; ++n) {
    CString folder;
    folder.Format("%s/%d", static_cast<LPCSTR>(base), n);
    struct stat st;
    if (::lstat(folder, &st) != 0) return folder + "/";
  }
}

// Later calls on the same object reuse the folder. Page and logo get random names, while the logo
// page, images and script have fixed names and are written over. The returned page stays on disk
// only as long as this object lives.
bool TChapterModelToHtmlTocExporter::exportChapter(TPageModel* chapter, CString& path) {
  if (m_strFolder.IsEmpty()) {
    m_strFolder = makeFolder();
    TPath::CreateDirectoryA(m_strFolder);
  }
  CString pageFile;
  TPath::CreateRandomFilePath(m_strFolder, ".htm", pageFile);
  const CString logo = writeLogo(chapter);
  if (!chapter || !chapter->isKindOf(T_CHAPTER_MODEL_NAME)) {
    path.Empty();
    return false;
  }

  THTMLString logoPage;
  logoPage.Format(kLogoPage, logo);
  writeFile(m_strFolder + loaded(kLogoPageName), logoPage, size_t(logoPage.GetLength()));

  TExportBuffer buffer;
  TStringArray names;
  // Index -1 marks the root, which has no parent: walk names its menu "menu" and writes neither an
  // entry line nor an attaching line for it.
  Context top{0, -1, CString(), &buffer, &names};
  walk(chapter, top);
  THTMLString head, tail;
  head.Format(kHead, escapeForScript(loaded(kScriptName)), escapeForScript(loaded(kLogoPageName)),
              escapeForHtml(chapter->getTitle()));
  tail.Format(kTail);
  const CString page = head + buffer.getText() + tail;
  writeFile(pageFile, page, size_t(page.GetLength()));

  writeCompanions();
  path = pageFile;
  return true;
}

// Numbers items in the order they are visited, a chapter taking a number before its contents. With
// the root at 0, a first page gets 1, a chapter after it 2, that chapter's only page 3 and the
// next page of the root 4. Each call returns the last number used inside it, and the caller goes
// on from there; an empty chapter returns its own.
int TChapterModelToHtmlTocExporter::walk(TPageModel* item, Context& context) {
  if (!item->isKindOf(T_CHAPTER_MODEL_NAME)) {
    if (!item->isKindOf(T_PAGE_MODEL_NAME)) return context.number;
    std::unique_ptr<TModelIterator> annotations(item->getAnnotations());
    bool annotated = false;
    if (annotations && annotations->hasMoreElements()) {
      TModelPtr<TObjectModel> first;
      // An iterator that hands out null for its first element counts as having no annotation.
      first.Attach(annotations->nextElement());
      annotated = first != nullptr;
    }
    context.buffer->append(line(kPageLine, static_cast<LPCSTR>(context.parentName),
                                static_cast<LPCSTR>(escapeForScript(item->getTitle())), context.number, annotated ? 1 : 0),
                           0);
    return context.number;
  }
  CString name = "menu";
  if (context.index >= 0) {
    const CString title = item->getTitle();
    context.buffer->append(line(kChapterEntryLine, static_cast<LPCSTR>(context.parentName),
                                static_cast<LPCSTR>(escapeForScript(title))),
                           0);
    // The title's hash seeds the name, so chapters with equal titles start from the same seed; the
    // loop draws again until no menu of this export has the name. Two menus sharing a name would
    // be one variable to the script lines that refer to them by it.
    TRandomString random(6, long(HashKey<LPCSTR>(title)));
    while (context.names->find("m_" + random, 0) >= 0) random.next(long(HashKey<LPCSTR>(title)));
    name = "m_" + random;
  }
  // The name is recorded before the children are walked, so no chapter further down can take it.
  context.names->add(name);
  context.buffer->append(line(kMenuLine, static_cast<LPCSTR>(name)), 0);

  int last = context.number;
  std::unique_ptr<TModelIterator> items(item->getPages());
  // The index counts every entry of the chapter, including one that is skipped because it is not a
  // page model, whereas the running number moves only through walk.
  for (int index = 0; items && items->hasMoreElements(); ++index) {
    TModelPtr<TObjectModel> entry;
    entry.Attach(items->nextElement());
    auto* page = dynamic_cast<TPageModel*>(static_cast<TObjectModel*>(entry));
    if (!page) continue;
    // Children get a number and index of their own but share the buffer and the name list, which
    // keeps the lines in visiting order and the names unique over the whole tree.
    Context inner{last + 1, index, name, context.buffer, context.names};
    last = walk(page, inner);
  }
  // This line gives the parent's name, the entry's place in it and the finished menu, so it comes
  // after the parent's entry line and after all lines of the children.
  if (context.index >= 0)
    context.buffer->append(line(kChapterMenuLine, static_cast<LPCSTR>(context.parentName), context.index,
                                static_cast<LPCSTR>(name)),
                           0);
  context.number = last;
  return last;
}

// Returns the bare file name of the logo, or an empty string when there is no branding, no logo or
// a failed copy. A null chapter is accepted and asks for the branding of a null book.
CString TChapterModelToHtmlTocExporter::writeLogo(TPageModel* chapter) {
  TModelPtr<TBookModel> book;
  if (chapter) book.Attach(chapter->getBook());
  std::unique_ptr<TTocBranding> branding(TTocBranding::create(book));
  if (!branding || !branding->IsExportingLogo(kLogoSlot)) return CString();
  return branding->IsResImageSource(kLogoSlot) ? writeResourceLogo(*branding) : writeFileLogo(*branding);
}

// The module is read as data, and only from the program's folder and its pack folders: branding data never
// names code to run.
CString TChapterModelToHtmlTocExporter::writeResourceLogo(TTocBranding& branding) {
  CString name, module, mime;
  long type = 0;
  if (!branding.GetResImageSourceSpecs(kLogoSlot, name, module, type, mime)) return CString();
  if (mime.IsEmpty()) mime = "image/gif";
  const CString program = TAppInfo().GetPath();
  const CString file = lastComponent(module);
  CString path;
  // The first folder holding the file wins, the program's own before the pack folders. Only the
  // last component of the module's name is used, so "x/logo.dll" is looked for as "logo.dll".
  for (LPCSTR folder : {"", "Languages/", "Skins/", "Sounds/"}) {
    const CString candidate = program + "/" + folder + file;
    if (isFile(candidate)) {
      path = candidate;
      break;
    }
  }
  HMODULE data = path.IsEmpty() ? nullptr : LoadLibraryEx(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!data) return CString();
  CString target;
  TPath::CreateRandomFilePath(m_strFolder, extensionOfMime(mime), target);
  // The resource's bytes lie in the loaded module, so they must be written out before FreeLibrary.
  // The type is cut to its low 16 bits because a resource type given by number is a WORD.
  const bool written = writeResource(data, name, MAKEINTRESOURCE(WORD(type & 0xFFFF)), target);
  FreeLibrary(data);
  return written ? lastComponent(target) : CString();
}

CString TChapterModelToHtmlTocExporter::writeFileLogo(TTocBranding& branding) {
  CString url, file, mime;
  if (!branding.GetFileImageSourceSpecs(kLogoSlot, url) || !localCopy(url, file, mime)) return CString();
  // When localCopy found no type, the extension of the local file is asked next, and "image/gif"
  // is used only for a file without one. The type then decides the extension of the copy.
  if (mime.IsEmpty()) {
    const CString extension = extensionOf(file);
    mime = extension.IsEmpty() ? CString("image/gif") : mimeOfExtension(extension);
  }
  CString target;
  TPath::CreateRandomFilePath(m_strFolder, extensionOfMime(mime), target);
  // The name goes out without its folder, as the logo page lies beside the image.
  return copyFile(file, target) ? lastComponent(target) : CString();
}

void TChapterModelToHtmlTocExporter::writeCompanions() {
  for (UINT k = 0; k < kImageCount; ++k) {
    LPCSTR name = MAKEINTRESOURCE(kImageFirst + k);
    // Image and name resources run in step: image 23007 is stored under the name in string 11010,
    // the last, 23019, under that in 11022. A new image needs an entry at the end of both ranges
    // and a higher kImageCount. The module is looked up for each image, and one that is not found
    // is left out without stopping the rest.
    writeResource(AfxFindResourceHandle(name, kHtmlType), name, kHtmlType, m_strFolder + loaded(kImageNameFirst + k));
  }
  THTMLString script;
  // The script template takes two further string resources as its arguments, in this order.
  script.Format(kScript, loaded(kScriptFirst), loaded(kScriptSecond));
  writeFile(m_strFolder + loaded(kScriptName), script, size_t(script.GetLength()));
}
