// TImportManager: the importer's factory, its scratch folder, the extraction of the archive and the progress it reports.
#include "Data/Exchange/TImportManager.h"

#include <cstring>
#include <memory>

#include "Data/Exchange/EngineText.h"
#include "Data/Exchange/ExchangeTexts.h"
#include "Data/Exchange/ScratchFolder.h"
#include "Data/Exchange/TUnZipManager.h"
#include "Data/Exchange/Xml/XmlImport/TXMLImportManager.h"
#include "Os/UserInterface/TProgressHelper.h"
#include "Os/Utils/TPath.h"
#include "Platform/Mfc/CFile.h"

namespace {

using tlshare::EngineText;

// Stand in for engine callbacks whose reports the import does not use.
int ignore3(LONG_PTR, LONG_PTR, void*) { return 0; }
int ignore2(LONG_PTR, void*) { return 0; }

// The first "*.plx" file of the folder, in the file system's own order.
bool findDocument(const CString& folder, CString& document) {
  CFileFind finder;
  BOOL more = finder.FindFile(folder + "*.plx");
  while (more) {
    // FindNextFile loads the entry that the getters then describe and tells whether another
    // follows, so the last match is still examined after more has become false.
    more = finder.FindNextFile();
    if (finder.IsDirectory()) continue;
    document = finder.GetFilePath();
    return true;
  }
  return false;
}

}  // namespace

namespace tlshare {

int unzipPercentCallback(LONG_PTR, int percent, void* cell) {
  // The cell is the address of unzipArchive's local manager pointer, valid only while the engine
  // runs. It holds null during the first extraction, which therefore reports nothing.
  TImportManager* manager = cell ? *static_cast<TImportManager**>(cell) : nullptr;
  if (!manager) return 0;
  TImportData* request = manager->getImportData();
  if (request && request->callback) {
    CString number;
    number.Format("%d", percent);
    const CString text = exchangeText(IDS_IMPORT_EXTRACT_PERCENT, number);
    request->callback(1, 0, 0, text, 0, request->userData);
  }
  if (TProgressHelper* progress = manager->getProgressHelper()) {
    // The phase takes a fraction: 40 percent is stored as 0.4. It must be set before
    // notifyGlobalProgress, which reads the global percentage derived from the helper.
    progress->setCurrentPercentageForPhase(1, float(percent) / 100.0f);
    manager->notifyGlobalProgress();
  }
  return 0;
}

int unzipMessageCallback(int kind, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, const char*, void*) {
  // The answer depends on the kind alone, so the check and both extractions treat a message alike,
  // with or without a manager.
  switch (kind) {
    case 2:
    case 3:
    case 4:
    case 11:
    case 12:
      return 1;
    default:
      return 0;
  }
}

}  // namespace tlshare

TImportManager::TImportManager() : progress(new TProgressHelper) {}

TImportManager::~TImportManager() {
  // Also deletes the extracted document, so xmlDocumentPath is of no use once the manager is gone.
  if (!tempFolder.IsEmpty()) TPath::RemoveDirectoryA(tempFolder);
  delete progress;
}

bool TImportManager::createTempFolder() { return tlshare::makeScratchFolder(tempFolder); }

TImportManager* TImportManager::createImportManager(CString path) {
  if (path.IsEmpty()) return nullptr;
  CString fullPath;
  {
    // Opened to prove that the file is readable and to get its full path, then closed before the
    // engine opens the archive by name.
    CFile archive;
    if (!archive.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary)) return nullptr;
    fullPath = archive.GetFilePath();
    char absolute[MAX_PATH + 1] = {};
    if (fullPath.Left(1) != "/" && realpath(fullPath, absolute)) fullPath = absolute;
    archive.Close();
  }
  // Each failure return below destroys the manager, and its destructor removes the scratch folder
  // with whatever was extracted so far.
  std::unique_ptr<TXMLImportManager> manager(new TXMLImportManager);
  if (!manager->createTempFolder()) return nullptr;
  // No request exists yet, so null is passed for the manager and no progress is sent.
  if (!unzipArchive(nullptr, fullPath, manager->tempFolder, true)) return nullptr;
  CString document;
  if (!findDocument(manager->tempFolder, document)) return nullptr;
  manager->archivePath = fullPath;
  manager->xmlDocumentPath = document;
  return manager.release();
}

bool TImportManager::import(TImportData* job) {
  if (xmlDocumentPath.IsEmpty()) return false;
  // Must precede sendText and the extraction, which both find the callback through request.
  request = job;
  sendText(IDS_IMPORT_EXTRACT_START);
  // Extracts the same archive into the same folder a second time, now with progress.
  return unzipArchive(this, archivePath, tempFolder, false);
}

bool TImportManager::getBooksInfoForWizard(TPtrArray*) { return !xmlDocumentPath.IsEmpty(); }

void TImportManager::notifyGlobalProgress() {
  if (!progress || !request || !request->callback) return;
  // Cut to an integer, so 41.2 and 41.9 are sent once, as 41. As lastPercentage starts at 0, a
  // first value of 0 is not sent.
  const int percentage = int(progress->getCurrentGlobalPercentage());
  if (percentage == lastPercentage) return;
  lastPercentage = percentage;
  request->callback(9, percentage, 0, nullptr, 0, request->userData);
}

void TImportManager::sendText(unsigned textId) {
  if (!request || !request->callback) return;
  const CString text = tlshare::exchangeText(textId);
  // The callback gets a pointer into the local text and must copy what it wants to keep.
  request->callback(1, 0, 0, text, 0, request->userData);
}

bool TImportManager::unzipArchive(TImportManager* manager, CString archive, CString destination, bool firstExtraction) {
  if (!TUnZipManager::initDynaZip32_UNZIP()) return false;
  {
    UNZIPCMDSTRUCT check;
    TUnZipManager::initUNZIPCmdStruct(&check);
    EngineText path(archive);
    check.function = UNZIP_CHECK;
    check.archivePath = path.bytes.get();
    check.messageCallback = &tlshare::unzipMessageCallback;
    // An archive that fails the check is refused before anything is written to the destination.
    if (TUnZipManager::DUnZip_proc(&check) != 0) return false;
  }
  UNZIPCMDSTRUCT extract;
  TUnZipManager::initUNZIPCmdStruct(&extract);
  // These copies own the strings the command record points to, so they must live until the engine
  // call returns. The quotes are part of the pattern.
  EngineText path(archive), patterns(CString("\"*.*\"")), folder(destination);
  TImportManager* cell = manager;
  extract.function = UNZIP_EXTRACT;
  extract.archivePath = path.bytes.get();
  extract.filePatterns = patterns.bytes.get();
  extract.destination = folder.bytes.get();
  extract.option24 = 1;
  extract.option30 = 0;
  extract.option34 = firstExtraction ? 0 : 1;
  extract.callback3 = &ignore3;
  extract.percentCallback = &tlshare::unzipPercentCallback;
  // The engine hands this address back to unzipPercentCallback, hence a pointer to the pointer.
  extract.percentData = &cell;
  extract.messageCallback = &tlshare::unzipMessageCallback;
  extract.callback2 = &ignore2;
  return TUnZipManager::DUnZip_proc(&extract) == 0;
}
