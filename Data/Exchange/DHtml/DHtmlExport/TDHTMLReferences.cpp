// TDHTMLExportManager: the Web book's references: a URL's cached file, its name in the book and the path to it.
#include <string>
#include <vector>

#include "Data/Exchange/DHtml/DHtmlExport/TDHTMLExportManager.h"
#include "Data/Exchange/DHtml/DHtmlExport/TDHTMLPageContext.h"
#include "Data/Exchange/DHtml/DHtmlExport/TDHTMLResourceTable.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TMimeHelpers.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Win32/ShellFolders.h"

namespace {

// Turns a URL into a path that works inside the Web book. localReferenceForUrl gets the bytes and
// the type from findCachedFile, which tries the cache first and then, for a page that came from
// disk, the page's own folder. The name comes from the page's frame map or from the resource
// table, which also records the file, and relativeReference builds the path to it. A type in the
// cache header wins over one guessed from the extension, where a name without a dot counts as
// ".htm". escapeForScript stands apart and prepares text for a script literal.
CString mimeFromExtensionOf(const CString& path) {
  CString name(path);
  const int slash = name.ReverseFind('/');
  if (slash >= 0) name = name.Mid(slash + 1);
  const int dot = name.ReverseFind('.');
  const CString extension = dot >= 0 ? name.Mid(dot) : CString(".htm");
  CString type;
  if (TSystemMimeHelper().GetMimeTypeFromExtension(extension, type) != 0) type.Empty();
  return type;
}

// True means only that an entry exists. A missing local file or type comes back as an empty
// string, so callers have to test for that themselves.
bool entryOf(const CString& url, LPCWSTR cacheName, CString& localFile, CString& header) {
  CComBSTR wide(static_cast<LPCSTR>(url));
  IPelinorCacheEntry* entry = nullptr;
  // Flags 2: the URL's own version when it names one, else the latest.
  if (FAILED(CacheGetEntry(wide, cacheName, &entry, 2)) || !entry) return false;
  CComBSTR file, type, name("X-Mime-Type");
  entry->GetLocalFile(&file);
  entry->GetHeader(name, 0, &type);
  entry->Release();
  localFile = file ? CString(file.ToUtf8().c_str()) : CString();
  header = type ? CString(type.ToUtf8().c_str()) : CString();
  return true;
}


// Empty parts are dropped, so leading, doubled and trailing separators do not matter: "a//b\c/"
// gives a, b and c.
std::vector<std::string> components(const CString& path) {
  std::vector<std::string> parts;
  std::string part;
  for (const char* p = path; *p; ++p) {
    if (*p == '/' || *p == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += *p;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

bool sameComponent(const std::string& a, const std::string& b) { return CString(a.c_str()).CompareNoCase(b.c_str()) == 0; }

}  // namespace

// Keeps the closing slash. The result is empty for any protocol but file, and an empty folder
// turns off the disk lookup in findCachedFile.
CString TDHTMLExportManager::fileUrlFolder(const CString& url) {
  TUrl page(url);
  if (page.getProtocol().CompareNoCase("file") != 0) return CString();
  page.canonicalize(TUrl::kCanonicalFlags);
  CString path = page.getFile();
  const int slash = path.ReverseFind('/');
  return slash >= 0 ? path.Left(slash + 1) : CString();
}

bool TDHTMLExportManager::findCachedFile(const CString& url, CString& localFile, CString& mimeType,
                                         const CString& diskFolder) {
  localFile.Empty();
  mimeType.Empty();
  const CString extended = TUrl(url).extendedUrlString(true);
  CString file, type;
  // Filter is asked before Network, and the first one with an entry settles both the file and the
  // type.
  if (entryOf(extended, u"Filter", file, type) || entryOf(extended, u"Network", file, type)) {
    TUrl plain(url);
    localFile = file;
    // The fallback looks at the path in the URL, not at the name of the cached file.
    mimeType = type.IsEmpty() ? mimeFromExtensionOf(plain.getFile()) : type;
    return true;
  }
  // A file of the disk only for a page that itself came from the disk, and only from its own
  // folder or below: anything else would copy a private file into a book that is mailed.
  if (diskFolder.IsEmpty()) return false;
  TUrl address(url);
  CString path;
  if (address.getProtocol().CompareNoCase("file") == 0) {
    address.canonicalize(TUrl::kCanonicalFlags);
    path = address.getFile();
  } else {
    path = url;
  }
  if (path.IsEmpty() || !TPath::IsFileExists(path) || TPath::IsDirectory(path)) return false;
  if (!tomelo::win32::IsFileInsideFolder(std::string(path), std::string(diskFolder))) return false;
  localFile = path;
  mimeType = mimeFromExtensionOf(path);
  return true;
}

// Makes the same choice of entry as findCachedFile: Network is asked only when Filter has no
// entry, so a Filter entry without a type gives false whatever Network holds.
bool TDHTMLExportManager::cachedEntryHasType(const CString& url) {
  const CString extended = TUrl(url).extendedUrlString(true);
  CString file, type;
  if (!entryOf(extended, u"Filter", file, type)) entryOf(extended, u"Network", file, type);
  return !type.IsEmpty();
}

// Returns 1 when there is no file for the URL, else 0. A 0 can come with an empty reference, when
// the table holds the source under two names and lookupName refuses to choose.
int TDHTMLExportManager::localReferenceForUrl(const CString& url, const CString&, TDHTMLPageContext* page,
                                              CString& reference) {
  CString localFile, mimeType;
  const CString diskFolder = page ? fileUrlFolder(page->contentUrl) : CString();
  if (!findCachedFile(url, localFile, mimeType, diskFolder) || localFile.IsEmpty()) return 1;
  const CString prefix = TDHTMLResourceTable::folderPrefix();
  const CString canonical = TUrl::canonicalizedUrlString(url, true, TUrl::kCanonicalFlags);
  if (page) {
    // A URL in the frame map already has its name, so the table is neither asked nor changed.
    const CString frame = page->frameMap.get(canonical);
    if (!frame.IsEmpty()) {
      relativeReference(prefix, frame, reference);
      return 0;
    }
  }
  CString name;
  // HTML gets a new name at each call, while other types share the name already recorded for the
  // same URL.
  if (mimeType.CompareNoCase("text/html") == 0) {
    fileTable->newName(localFile, "text/html", CString(), name);
  } else {
    fileTable->lookupName(url, mimeType, CString(), name);
  }
  // Recording the URL as the source is what lets the next lookupName for it find this name. An
  // empty name adds nothing.
  fileTable->addFile(localFile, name, url);
  reference.Empty();
  if (!name.IsEmpty()) relativeReference(prefix, name, reference);
  return 0;
}

// Drops the leading folders both paths share, climbs out of the rest of fromFolder and goes down
// to toName. The last part of toName is never counted as shared, so a file name always remains:
// from "a/b/" to "a/c/x.gif" gives "../c/x.gif". An empty toName returns false and leaves
// reference as it was.
bool TDHTMLExportManager::relativeReference(const CString& fromFolder, const CString& toName, CString& reference) {
  const std::vector<std::string> from = components(fromFolder), to = components(toName);
  if (to.empty()) return false;
  size_t common = 0;
  while (common < from.size() && common + 1 < to.size() && sameComponent(from[common], to[common])) ++common;
  CString path;
  // Nothing to climb: from "a/" to "a/x.gif" gives "./x.gif".
  if (common == from.size()) path = "./";
  for (size_t i = common; i < from.size(); ++i) path += "../";
  for (size_t i = common; i < to.size(); ++i) {
    path += to[i].c_str();
    if (i + 1 < to.size()) path += "/";
  }
  reference = path;
  return true;
}

// Works in one pass into a separate string, so the backslashes it adds are not escaped again.
void TDHTMLExportManager::escapeForScript(CString& text) {
  CString out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(static_cast<LPCSTR>(text));
  for (; *p; ++p) {
    switch (*p) {
      case '\\': out += "\\\\"; continue;
      case '"': out += "\\\""; continue;
      case '\'': out += "\\'"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      // "</script>" inside a literal would end the script element around it.
      case '<': out += "\\x3C"; continue;
      default: break;
    }
    // U+2028 and U+2029 end a line inside a script literal.
    if (p[0] == 0xE2 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9)) {
      out += p[2] == 0xA8 ? "\\u2028" : "\\u2029";
      // Skips two bytes, and the loop skips the third, of the UTF-8 sequence. The test above reads
      // each byte only after the one before it matched, so it cannot run past the closing zero.
      p += 2;
      continue;
    }
    out += char(*p);
  }
  text = out;
}
