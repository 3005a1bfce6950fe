// TDHTMLResourceTable: names of the Web book's files, one name per source, one local file per name.
#include "Data/Exchange/DHtml/DHtmlExport/TDHTMLResourceTable.h"

#include "Collections/TLockedArray.h"
#include "Data/Exchange/DHtml/DHtmlExport/TDHTMLExportManager.h"
#include "Data/Exchange/ExchangeTexts.h"
#include "Os/Utils/TMimeHelpers.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TRandomString.h"
#include "Platform/Mfc/Collections.h"
#include "Platform/Win32/Files.h"

namespace {

bool sameText(TStringArray* list, int index, const CString& text) {
  CString value;
  return list->getAt(index, value) && value.CompareNoCase(text) == 0;
}

}  // namespace

TDHTMLResourceTable::TDHTMLResourceTable(TDHTMLExportManager* owner)
    : manager(owner), sources(new TStringArray), localFiles(new TStringArray), names(new TStringArray) {}

TDHTMLResourceTable::~TDHTMLResourceTable() {
  delete sources;
  delete localFiles;
  delete names;
}

CString TDHTMLResourceTable::folderPrefix() { return tlshare::exchangeText(IDS_DHTML_FOLDER) + "/"; }

bool TDHTMLResourceTable::lookupName(const CString& source, const CString& mimeType, const CString& suffix,
                                     CString& name) {
  CString found;
  const int count = getCount();
  for (int i = 0; i < count; ++i) {
    if (!sameText(sources, i, source)) continue;
    CString entryName;
    names->getAt(i, entryName);
    if (found.IsEmpty()) {
      found = entryName;
    } else if (found.CompareNoCase(entryName) != 0) {
      return false;
    }
  }
  if (found.IsEmpty()) newName(source, mimeType, suffix, found);
  name = found;
  return true;
}

void TDHTMLResourceTable::newName(const CString& key, const CString& mimeType, const CString& suffix, CString& name) {
  CString extension;
  if (!mimeType.IsEmpty() && TSystemMimeHelper().GetExtensionFromMimeType(mimeType, extension) != 0)
    extension.Empty();
  if (!extension.IsEmpty() && extension[0] != '.') extension = "." + extension;
  TRandomString random(6, long(int32_t(HashKey<LPCSTR>(key))));
  const CString prefix = folderPrefix();
  for (;;) {
    random.next(0);
    CString candidate = prefix + random + suffix + extension;
    candidate.MakeLower();
    if (!hasName(candidate)) {
      name = candidate;
      return;
    }
  }
}

bool TDHTMLResourceTable::hasName(const CString& name) {
  const int count = names->getSize();
  for (int i = 0; i < count; ++i)
    if (sameText(names, i, name)) return true;
  return false;
}

int TDHTMLResourceTable::findLocalFile(const CString& path) {
  CString slashes(path), backslashes(path);
  slashes.Replace('\\', '/');
  backslashes.Replace('/', '\\');
  const int count = localFiles->getSize();
  for (int i = 0; i < count; ++i)
    if (sameText(localFiles, i, slashes) || sameText(localFiles, i, backslashes)) return i;
  return -1;
}

bool TDHTMLResourceTable::copyIntoWorkFolder(const CString& localFile, CString& copy) {
  const CString folder = manager ? manager->getWorkFolder() : CString();
  if (folder.IsEmpty()) return false;
  TPath::CreateRandomFilePath(folder, nullptr, copy);
  return CopyFile(localFile, copy, TRUE) != 0;
}

void TDHTMLResourceTable::addFile(const CString& localFile, const CString& name, const CString& source) {
  if (localFile.IsEmpty() || name.IsEmpty()) return;
  bool recorded = false;
  const int count = localFiles->getSize();
  for (int i = 0; i < count; ++i) {
    if (!sameText(localFiles, i, localFile)) continue;
    if (sameText(names, i, name)) return;
    recorded = true;
  }
  CString file(localFile);
  // A second name needs bytes of its own: the archive stores each local file once.
  if (recorded && !copyIntoWorkFolder(localFile, file)) return;
  sources->add(source.IsEmpty() ? localFile : source);
  localFiles->add(file);
  names->add(name);
}

int TDHTMLResourceTable::getCount() { return names->getSize(); }

bool TDHTMLResourceTable::getEntry(int index, CString& localFile, CString& name) {
  if (index < 0 || index >= getCount()) return false;
  return localFiles->getAt(index, localFile) && names->getAt(index, name);
}

bool TDHTMLResourceTable::getSource(int index, CString& source) {
  if (index < 0 || index >= getCount()) return false;
  return sources->getAt(index, source);
}

bool TDHTMLResourceTable::removeEntry(int index) {
  if (index < 0 || index >= getCount()) return false;
  sources->removeAt(index);
  localFiles->removeAt(index);
  names->removeAt(index);
  return true;
}
