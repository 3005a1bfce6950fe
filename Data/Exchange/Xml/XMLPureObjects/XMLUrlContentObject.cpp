// XMLUrlContentObject: finding a URL's stored file for the archive, and putting an archived file back into a cache.
#include "Data/Exchange/Xml/XMLPureObjects/XMLUrlContentObject.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "Collections/TLockedArray.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/TXMLUtils.h"
#include "Data/Exchange/Xml/XMLObjectModel.h"
#include "Data/Exchange/Xml/XmlExport/TXMLExportManager.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Exchange/Xml/XmlImport/TXMLImportUtils.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TRandomString.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Mfc/CFile.h"
#include "Platform/Mfc/Collections.h"
#include "Platform/Mfc/Exceptions.h"
#include "Platform/Win32/ShellFolders.h"

namespace {

// Carries the stored file of a URL into the archive, and on import copies it into a cache.
// initFromUrl tries its sources in turn; the one that succeeds fills the four public strings and
// registers the file with the export context. writeFields and readFields10 move these strings
// through the document, and importContent uses them to find the unpacked file below the temporary
// folder. They must therefore be filled before importContent is called, since cacheName picks both
// the cache and the folder and filePathInArchive the file.
const CString& holder() {
  static const CString name("XMLUrlContentObject");
  return name;
}

CString textOf(const CComBSTR& text) { return text ? CString(text.ToUtf8().c_str()) : CString(); }

// Empty parts are dropped, so "/a//b/" gives a and b, and doubled or trailing slashes do not
// affect a comparison. The parts "." and ".." are kept like ordinary names.
std::vector<std::string> componentsOf(const CString& path) {
  std::vector<std::string> parts;
  std::string part;
  for (const char* p = path; *p; ++p) {
    if (*p == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += *p;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// The path of the body below the cache's root, without a leading "/"; empty when the body does
// not lie below it. Whole components are compared, so "/cache2/x" is not below "/cache".
CString pathBelow(const CString& body, const CString& root) {
  const std::vector<std::string> bodyParts = componentsOf(body), rootParts = componentsOf(root);
  if (root.IsEmpty() || body.IsEmpty() || body[0] != '/' || root[0] != '/') return CString();
  // A body equal to the root has nothing below it. With the body "/cache/ab/x.htm" and the root
  // "/cache" there are 3 parts against 1, and the result is "ab/x.htm".
  if (bodyParts.size() <= rootParts.size()) return CString();
  for (size_t i = 0; i < rootParts.size(); ++i)
    if (bodyParts[i] != rootParts[i]) return CString();
  CString below;
  for (size_t i = rootParts.size(); i < bodyParts.size(); ++i) {
    if (!below.IsEmpty()) below += "/";
    below += bodyParts[i].c_str();
  }
  return below;
}

// Six letters and digits that depend only on the root: files of one root share a folder.
CString folderForRoot(const CString& root) {
  long seed = long(HashKey<LPCSTR>(root));
  if (seed == 0) seed = 1;
  CString name = TRandomString(6, seed);
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int i = 0; i < name.GetLength(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // A character that is no letter or digit is replaced by one computed from its code and
    // position, so the name stays repeatable: "-" (45) at index 2 gives 47 % 36 = 11, the letter
    // l.
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
      name.SetAt(i, kAlphabet[(c + unsigned(i)) % (sizeof kAlphabet - 1)]);
  }
  return name;
}

void warn(const char* file, int line, const char* message, const CString* insert = nullptr) {
  if (insert)
    TErr::trace(TErr::D_OUT | TErr::D_LOG, TErr::G_WAR, TErr::NO_ID, file, line, message, (LPCSTR)*insert);
  else
    TErr::trace(TErr::D_OUT | TErr::D_LOG, TErr::G_WAR, TErr::NO_ID, file, line, message);
}

}  // namespace

CString XMLUrlContentObject::getClassName() { return holder(); }

bool XMLUrlContentObject::isKindOf(const CString& className) {
  return className == holder() || XMLPureObject::isKindOf(className);
}

bool XMLUrlContentObject::isPrivateHeader(const CString& name) {
  return name.CompareNoCase("Set-Cookie") == 0 || name.CompareNoCase("Set-Cookie2") == 0 ||
         name.CompareNoCase("X-LocalFile") == 0 || name.CompareNoCase("size") == 0;
}

bool XMLUrlContentObject::canOpenFile(const CString& path) {
  struct stat status;
  // A folder opens for reading too, but has no bytes to carry.
  if (path.IsEmpty() || stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  // Opening is tried as well, because stat also succeeds for a file the user has no right to read.
  try {
    CFile file(path, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary);
    file.Close();
    return true;
  } catch (CException* e) {
    e->Delete();
    return false;
  }
}

// Walks the header indexes until the entry answers something other than S_OK. Name and value are
// Base64 encoded so that a ";", a bracket or a line break inside them cannot break the group
// apart: ETag with the value 1 becomes [RVRhZw==;MQ==].
CString XMLUrlContentObject::getHeadersText(IPelinorCacheEntry* entry) {
  CString text;
  if (!entry) return text;
  for (LONG index = 0;; ++index) {
    CComBSTR name, value;
    if (entry->GetHeaderAt(index, &name, &value) != S_OK) break;
    const CString headerName = textOf(name);
    if (isPrivateHeader(headerName)) continue;
    CString encodedName, encodedValue;
    TXMLUtils::encodeBase64(headerName, &encodedName);
    TXMLUtils::encodeBase64(textOf(value), &encodedValue);
    text += "[" + encodedName + ";" + encodedValue + "]\n";
  }
  return text;
}

bool XMLUrlContentObject::fromCache(const CString& text, const char16_t* cache, const char* name, const char* folder,
                                    TXMLExportManager* context) {
  CComPtr<IPelinorCache> store;
  CComBSTR wide(static_cast<LPCSTR>(text));
  if (FAILED(GetCache(cache, &store)) || !store) return false;
  IPelinorCacheEntry* found = nullptr;
  if (FAILED(CacheGetEntry(wide, cache, &found, 1)) || !found) return false;
  CComPtr<IPelinorCacheEntry> entry;
  // Attach takes over the reference that came with the entry. Assigning the pointer would add a
  // second one, and the entry would never be freed.
  entry.Attach(found);
  CComBSTR body, root;
  entry->GetLocalFile(&body);
  store->get_Path(&root);
  const CString bodyPath = textOf(body);
  const CString below = pathBelow(bodyPath, textOf(root));
  if (below.IsEmpty() || !canOpenFile(bodyPath)) return false;
  // The fields are set and the file is registered only after the checks above have passed, so a
  // failed attempt leaves the object unchanged for the next source.
  url = text;
  cacheName = name;
  filePathInArchive = below;
  cacheEntryHeaders = getHeadersText(entry);
  context->addArchiveEntry(bodyPath, CString(folder) + below);
  return true;
}

bool XMLUrlContentObject::fromLocalFile(const CString& text, TXMLExportManager* context) {
  TUrl parsed(text);
  TUrl simple(parsed.simpleUrlString(true));
  CString path;
  struct stat status;
  // A file URL gives its path; other text is tried as a path itself. Only an absolute path to a
  // readable regular file gets past the next check.
  if (simple.getProtocol().CompareNoCase("file") == 0) path = simple.getFile();
  else if (stat(text, &status) == 0) path = text;
  if (path.IsEmpty() || path[0] != '/' || !canOpenFile(path)) return false;
  // The root of a POSIX path is "/": every local file goes to one folder.
  const CString root("/");
  CString rest = path.Mid(1);
  while (!rest.IsEmpty() && rest[0] == '/') rest = rest.Mid(1);
  // "/home/u/a.png" becomes the six-character folder name followed by "/home/u/a.png". Keeping the
  // whole path prevents two files of the same name from sharing one archive entry.
  const CString inArchive = folderForRoot(root) + "/" + rest;
  url = text;
  // importIntoCache looks for this name under "nc", so it has to agree with the prefix of the
  // archive entry registered below.
  cacheName = "Network Cache";
  filePathInArchive = inArchive;
  cacheEntryHeaders.Empty();
  context->addArchiveEntry(path, "nc/" + inArchive);
  return true;
}

bool XMLUrlContentObject::initFromUrl(CString text, TXMLExportManager* context) {
  if (text.IsEmpty() || !context) return false;
  return fromCache(text, u"Network", "Network Cache", "nc/", context) || fromLocalFile(text, context) ||
         fromCache(text, u"Filter", "Filter Cache", "fc/", context);
}

bool XMLUrlContentObject::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  XMLObjectModel::writeText(buffer, "Url", holder(), url);
  XMLObjectModel::writeText(buffer, "CacheName", holder(), cacheName);
  XMLObjectModel::writeText(buffer, "FilePathInArchive", holder(), filePathInArchive);
  XMLObjectModel::writeText(buffer, "CacheEntryHeaders", holder(), cacheEntryHeaders);
  return XMLPureObject::writeFields(context, buffer);
}

void XMLUrlContentObject::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name,
                                       CString holderName) {
  if (holderName != holder()) return XMLPureObject::readFields10(context, attribute, name, holderName);
  CString* field = name == "Url"                 ? &url
                   : name == "CacheName"         ? &cacheName
                   : name == "FilePathInArchive" ? &filePathInArchive
                   : name == "CacheEntryHeaders" ? &cacheEntryHeaders
                                                 : nullptr;
  if (!field) return;
  CString text;
  // Text that cannot be read empties the field, so no earlier value stays behind.
  if (XMLObjectModel::readText(context, attribute, text)) *field = text;
  else field->Empty();
}

CString XMLUrlContentObject::importContent(TVersion10XMLImport* context) {
  if (cacheName == "Network Cache" || cacheName == "Filter Cache" || cacheName == "No Cache")
    return importIntoCache(context);
  warn(__FILE__, __LINE__, "Unknown Cache Identifier : %1", &cacheName);
  return CString();
}

CString XMLUrlContentObject::importIntoCache(TVersion10XMLImport* context) {
  if (url.IsEmpty()) return CString();
  TPelinorUrl internal(url, 0);
  const char16_t* cache = cacheName == "Filter Cache" ? u"Filter" : u"Network";
  // "No Cache" has a folder of its own, "lf", but its file still goes into the network cache
  // chosen above.
  const char* folder = cacheName == "Filter Cache" ? "fc" : cacheName == "No Cache" ? "lf" : "nc";
  CComPtr<IPelinorCache> store;
  if (FAILED(GetCache(cache, &store)) || !store) return CString();
  CString below = context ? context->getTempFolder() : CString();
  TPath::AddPath(below, folder);
  CString source = below;
  TPath::AddPath(source, filePathInArchive);
  const CString key = internal.extendedUrlString(true);
  CComBSTR wideKey(static_cast<LPCSTR>(key));
  IPelinorCacheEntry* existing = nullptr;
  // A URL the cache already holds keeps its present body and headers. Its key is returned without
  // looking at the archived file, and the reference obtained by the lookup is given back.
  if (SUCCEEDED(CacheGetEntry(wideKey, cache, &existing, 1)) && existing) {
    existing->Release();
    return key;
  }
  // The path comes from the archive: after "../" steps and links it must still lie in the
  // archive's own folder, or it could copy any file the user can read into the cache.
  const bool inside = context && !context->getTempFolder().IsEmpty() &&
                      tomelo::win32::IsFileInsideFolder(std::string(source), std::string(below));
  CComPtr<IPelinorCacheEntry> entry;
  if (FAILED(store->CreateEntry(wideKey, &entry)) || !entry) return CString();
  CComBSTR body;
  entry->GetLocalFile(&body);
  try {
    // A path outside the folder is treated like a missing file: the throw leads to the handler
    // below, which returns an empty string before the entry is committed.
    if (!inside) AfxThrowFileException(CFileException::fileNotFound, -1, source);
    CFile input(source, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary);
    CFile output(textOf(body), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
    char block[4096];
    for (;;) {
      const UINT read = input.Read(block, sizeof block);
      output.Write(block, read);
      // A short read marks the end of the file. A body of exactly 4096 bytes takes a second round
      // that reads and writes 0 bytes.
      if (read < sizeof block) break;
    }
    output.Close();
    input.Close();
  } catch (CException* e) {
    e->Delete();
    warn(__FILE__, __LINE__, "File Exception Problem");
    return CString();
  }
  // Headers are set once the body is fully written and closed, and before Commit, which a failed
  // copy never reaches.
  restoreHeaders(entry);
  entry->Commit();
  return key;
}

void XMLUrlContentObject::restoreHeaders(IPelinorCacheEntry* entry) {
  if (cacheEntryHeaders.IsEmpty()) return;
  TBracketTokenizer groups(cacheEntryHeaders);
  while (groups.hasMoreTokens()) {
    TStringArray parts;
    TVersion10XMLImport::parseReferenceList(groups.nextToken(), &parts);
    if (parts.GetSize() != 2) continue;
    CString name, value;
    // A header that does not decode is left out on its own; the others are still restored.
    if (!TXMLUtils::decodeBase64(parts.getAt(0), &name) || !TXMLUtils::decodeBase64(parts.getAt(1), &value)) continue;
    // The names are checked again although the export skips these headers too, because the text
    // comes from the archive and may have been written by something else.
    if (isPrivateHeader(name)) continue;
    CComBSTR wideName(static_cast<LPCSTR>(name)), wideValue(static_cast<LPCSTR>(value));
    entry->SetHeader(wideName, wideValue);
  }
}
