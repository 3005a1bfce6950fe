// TDHTMLExportManager: the Web-book archive: the packs' payloads laid out, then every file of the table under its name.
#include <cstring>
#include <memory>

#include "Data/Exchange/DHtml/DHtmlExport/TDHTMLExportManager.h"
#include "Data/Exchange/DHtml/DHtmlExport/TDHTMLResourceTable.h"
#include "Data/Exchange/EngineText.h"
#include "Data/Exchange/ExchangeTexts.h"
#include "Data/Exchange/TImportManager.h"
#include "Data/Exchange/TUnZipManager.h"
#include "Os/UserInterface/TProgressHelper.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TSystemInfo.h"
#include "Os/Utils/TTomeloRessources.h"
#include "Platform/Mfc/CFile.h"
#include "Platform/Win32/Files.h"
#include "Platform/Win32/Resources.h"

namespace {

using tlshare::EngineText;

int ignore(LONG_PTR, LONG_PTR, void*) { return 0; }

int zipPercent(LONG_PTR, int percent, void* data) {
  auto* manager = static_cast<TDHTMLExportManager*>(data);
  TExportData* request = manager->getRequest();
  if (request && request->callback) {
    CString number;
    number.Format("%d", percent);
    manager->sendText(IDS_EXPORT_ZIP_PERCENT, number);
  }
  manager->getProgressHelper()->setCurrentPercentageForPhase(2, float(percent) / 100.0f);
  manager->reportProgress();
  return 0;
}

// Replaces the name an entry gets in the archive with the one from the file table. Looking the
// name up also takes the entry out of the table, even when the name then proves too long to use.
int zipName(DZ_ENTRY_FILE* record, void* data) {
  const CString name = static_cast<TDHTMLExportManager*>(data)->archiveNameForFile(record->filePath);
  // The length must stay below the size of itemName to leave room for the closing zero. Otherwise
  // the record keeps the name it came with.
  if (name.IsEmpty() || name.GetLength() >= int(sizeof record->itemName)) return 0;
  CString stored(name);
  stored.Replace('\\', '/');
  std::memcpy(record->itemName, (LPCSTR)stored, size_t(stored.GetLength()) + 1);
  return 0;
}

// The fields both zip calls share: compression 9 and the program's temporary folder.
void prepareZip(ZIPCMDSTRUCT& command, int function, const EngineText& archive, const EngineText& items,
                const EngineText& temp) {
  TZipManager::initZIPCmdStruct(&command);
  command.function = function;
  // The command stores what get() returns, not the EngineText objects, so callers keep those alive
  // until DZip_proc has returned.
  command.archivePath = archive.get();
  command.itemList = items.get();
  command.compression = 9;
  command.option4C = 1;
  if (temp.bytes[0]) {
    command.useTempFolder = 1;
    command.tempFolder = temp.get();
  }
  command.statusCallback = &ignore;
  command.messageCallback = &tlshare::unzipMessageCallback;
}

CString lowerName(const CString& text) {
  CString name(text);
  name.MakeLower();
  return name;
}

CString joined(const CString& folder, const CString& name) {
  CString path(folder);
  TPath::AddPath(path, name);
  return path;
}

}  // namespace

// On success path names a new .zip file in folder holding the resource's bytes. On every failure
// it is empty.
bool TDHTMLExportManager::extractZipResource(unsigned id, const CString& folder, CString& path) {
  path.Empty();
  HINSTANCE module = TLFindResourceHandle(MAKEINTRESOURCE(id), "ZIP_DATA");
  HRSRC found = module ? FindResource(module, MAKEINTRESOURCE(id), "ZIP_DATA") : nullptr;
  HGLOBAL data = found ? LoadResource(module, found) : nullptr;
  const char* bytes = data ? static_cast<const char*>(LockResource(data)) : nullptr;
  if (!bytes) return false;
  const DWORD size = SizeofResource(module, found);
  TPath::CreateRandomFilePath(folder, ".zip", path);
  try {
    CFile file(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
    // Writes in blocks of at most 4096 bytes, the last one shorter: 10000 bytes go out as 4096,
    // 4096 and 1808.
    for (DWORD done = 0; done < size;) {
      const DWORD block = size - done < 4096 ? size - done : 4096;
      file.Write(bytes + done, block);
      done += block;
    }
    file.Close();
  } catch (CFileException* error) {
    error->Delete();
    TL_TRACE(TErr::D_LOG, TErr::G_INF, TErr::NO_ID, "Problem encountered when copying zip archive to (%1) file",
             (LPCSTR)path);
    // The CFile went out of scope with the try block and is closed by now, so the partly written
    // file can be deleted.
    DeleteFile(path);
    path.Empty();
    FreeResource(data);
    return false;
  }
  FreeResource(data);
  return true;
}

bool TDHTMLExportManager::unzipArchive(const CString& archive, const CString& destination) {
  return TImportManager::unzipArchive(nullptr, archive, destination, true);
}

bool TDHTMLExportManager::zipFolder(const CString& folder, const CString& archive) {
  if (!TZipManager::initDynaZip32_ZIP()) return false;
  // The quotes keep a folder path with spaces together as one item of the list.
  EngineText archiveText(archive), items("\"" + joined(folder, "*.*") + "\""), temp(TSystemInfo::GetTempPathA());
  ZIPCMDSTRUCT command;
  prepareZip(command, ZIP_FOLDER, archiveText, items, temp);
  return TZipManager::DZip_proc(&command) == 0;
}

// Builds the base archive in the work folder: unpacks the three resources into a fresh folder
// tree, then zips that tree. archivePath is set only after the last step has worked, so a false
// return leaves it empty.
bool TDHTMLExportManager::makeArchive(CString& archivePath) {
  archivePath.Empty();
  const CString work = getWorkFolder();
  if (work.IsEmpty()) return false;
  CString common, look, language;
  if (!extractZipResource(IDR_DHTML_COMMON, work, common) || !extractZipResource(IDR_DHTML_LOOK, work, look) ||
      !extractZipResource(IDR_DHTML_LANGUAGE, work, language))
    return false;
  TResInfo* lookPack = TLooksInfo().GetCurrentLook();
  TResInfo* languagePack = TLanguagesInfo().GetCurrentLanguage();
  const CString lookName = lookPack ? lowerName(lookPack->GetProductName()) : CString();
  const CString languageName = languagePack ? lowerName(languagePack->GetLanguageAbbreviation()) : CString();
  // Both names become folder names inside the archive, so a missing look or language ends the
  // export here.
  if (lookName.IsEmpty() || languageName.IsEmpty()) return false;
  CString root;
  TPath::CreateRandomFilePath(work, nullptr, root);
  const CString lookFolder = joined(root, lookName), languageFolder = joined(root, languageName);
  // The common files go straight into root, the look and the language each into a subfolder. A
  // language abbreviated "EN" lands in root\en.
  if (!TPath::CreateDirectoryA(root) || !unzipArchive(common, root)) return false;
  if (!TPath::CreateDirectoryA(lookFolder) || !unzipArchive(look, lookFolder)) return false;
  if (!TPath::CreateDirectoryA(languageFolder) || !unzipArchive(language, languageFolder)) return false;
  CString archive;
  // The new archive lies beside root, not in it, so the "*.*" pattern of zipFolder does not pick
  // it up.
  TPath::CreateRandomFilePath(work, ".zip", archive);
  if (!zipFolder(root, archive)) return false;
  archivePath = archive;
  return true;
}

// Adds to an existing archive, so makeArchive has to deliver its path first. An empty table counts
// as success and leaves the archive untouched.
bool TDHTMLExportManager::addTableFilesToArchive(const CString& archivePath) {
  if (!TZipManager::initDynaZip32_ZIP()) return false;
  const int count = fileTable->getCount();
  if (count == 0) return true;
  CString items;
  for (int i = 0; i < count; ++i) {
    CString localFile, name;
    if (!fileTable->getEntry(i, localFile, name)) continue;
    if (!items.IsEmpty()) items += " ";
    // Each path is quoted and separated by a space, as in "C:\a b.gif" "C:\c.gif", so spaces
    // within a path do not split it.
    items += "\"" + localFile + "\"";
  }
  EngineText archiveText(archivePath), itemText(items), temp(TSystemInfo::GetTempPathA());
  ZIPCMDSTRUCT command;
  prepareZip(command, ZIP_ADD, archiveText, itemText, temp);
  command.percentCallback = &zipPercent;
  command.percentData = this;
  // zipName removes entries from the table while the engine runs. The item list is therefore
  // complete before DZip_proc starts, and the loop above never sees the table shrink.
  command.nameCallback = &zipName;
  command.nameData = this;
  return TZipManager::DZip_proc(&command) == 0;
}

// Each call uses up the entry it finds. A local file listed twice under two names thus gets the
// other name on the second call, and a path no longer in the table gives an empty string.
CString TDHTMLExportManager::archiveNameForFile(const CString& path) {
  const int index = fileTable->findLocalFile(path);
  if (index < 0) return CString();
  CString localFile, name;
  // The name is copied out before removeEntry, after which the index no longer stands for this
  // entry.
  fileTable->getEntry(index, localFile, name);
  fileTable->removeEntry(index);
  return name;
}
