// TDHTMLExportManager: the request check, the export of a book as a Web book and its progress.
#include "Data/Exchange/DHtml/DHtmlExport/TDHTMLExportManager.h"

#include <memory>

#include "Collections/TLockedArray.h"
#include "Data/Exchange/DHtml/DHtmlExport/TDHTMLResourceTable.h"
#include "Data/Exchange/ExchangeTexts.h"
#include "Data/Models/TMediumModel.h"
#include "Data/Models/TObjectModel.h"
#include "Os/UserInterface/TProgressHelper.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TPath.h"
#include "Platform/Win32/Files.h"

// The file table receives this manager while it is still being constructed, before the caches are
// fetched, so its constructor must not rely on them. A cache that cannot be opened is left null,
// and the destructor tests for that.
TDHTMLExportManager::TDHTMLExportManager()
    : fileTable(new TDHTMLResourceTable(this)), progress(new TProgressHelper) {
  if (FAILED(GetCache(u"Filter", &filterCache))) filterCache = nullptr;
  if (FAILED(GetCache(u"Network", &networkCache))) networkCache = nullptr;
}

TDHTMLExportManager::~TDHTMLExportManager() {
  if (filterCache) filterCache->Release();
  if (networkCache) networkCache->Release();
  delete fileTable;
  delete progress;
}

// Accepts output format 1, the self-extracting program, and 2, the plain archive, with export type
// 1. The null test comes first because the later tests read the job; the base class has the last
// word.
bool TDHTMLExportManager::checkRequest(TExportData* job, CString target) {
  if (!job) return false;
  if (job->outputFormat != 1 && job->outputFormat != 2) {
    TL_TRACE(TErr::D_LOG | TErr::D_BOX, TErr::G_FAT, TErr::NO_ID, "DHtml Export Output Format not supported : (%1!d!)",
             job->outputFormat);
    return false;
  }
  if (job->exportType != 1) {
    TL_TRACE(TErr::D_LOG | TErr::D_BOX, TErr::G_FAT, TErr::NO_ID, "DHtml Export Type not supported : (%1!d!)",
             job->exportType);
    return false;
  }
  return TExportManager::checkRequest(job, target);
}

void TDHTMLExportManager::reportProgress() {
  if (!request || !request->callback) return;
  const int percent = int(progress->getCurrentGlobalPercentage());
  // The percentage is cut to a whole number and repeats are dropped: 42.3 followed by 42.9 is sent
  // once, as 42. The exports reset lastPercent to 0, so a starting value of 0 is not sent.
  if (percent == lastPercent) return;
  lastPercent = percent;
  request->callback(9, percent, 0, nullptr, 0, request->userData);
}

void TDHTMLExportManager::sendKind(int kind) {
  if (request && request->callback) request->callback(kind, 0, 0, nullptr, 0, request->userData);
}

void TDHTMLExportManager::sendText(unsigned textId) {
  if (!request || !request->callback) return;
  const CString text = tlshare::exchangeText(textId);
  request->callback(1, 0, 0, text, 0, request->userData);
}

void TDHTMLExportManager::sendText(unsigned textId, const CString& first) {
  if (!request || !request->callback) return;
  const CString text = tlshare::exchangeText(textId, first);
  request->callback(1, 0, 0, text, 0, request->userData);
}

void TDHTMLExportManager::sendText(unsigned textId, const CString& first, const CString& second) {
  if (!request || !request->callback) return;
  const CString format = tlshare::exchangeText(textId);
  CString text;
  // An empty format is not handed to FormatMessage; the callback is still called, with an empty
  // text.
  if (!format.IsEmpty()) text.FormatMessage(format, (LPCSTR)first, (LPCSTR)second);
  request->callback(1, 0, 0, text, 0, request->userData);
}

// The id is made on the first call and then kept for the life of the manager, so whatever asks for
// it later gets the same one.
GUID TDHTMLExportManager::getBookId() {
  if (!bookIdMade) {
    CoCreateGuid(&bookId);
    bookIdMade = true;
  }
  return bookId;
}

void TDHTMLExportManager::removeWorkFolder() {
  // An empty path stands for no folder. It is emptied again below, so a second call does nothing.
  if (workFolder.IsEmpty()) return;
  TPath::RemoveDirectoryA(workFolder);
  workFolder.Empty();
}

TDHTMLAutorunInfo TDHTMLExportManager::autorunInfo(TObjectModel* book, const CString& archive,
                                                    const CString& programTarget) {
  TDHTMLAutorunInfo info;
  info.archive = archive;
  info.target = programTarget;
  // A null book leaves the name empty. The cast assumes that the exported object is a
  // TMediumModel.
  if (book) info.bookName = static_cast<TMediumModel*>(book)->getName();
  TPath::ReplaceForbiddenCharsInFileName(info.bookName, "_");
  info.startPage = tlshare::exchangeText(IDS_DHTML_START_PAGE);
  info.webBookFolder = tlshare::exchangeText(IDS_DHTML_FOLDER);
  info.iconName = tlshare::exchangeText(IDS_DHTML_ICON);
  info.readerVariablesName = tlshare::exchangeText(IDS_DHTML_READER_VARIABLES);
  return info;
}

// Exports the first model of the job; further models are not visited, and an empty list returns
// true without producing a file. A refused request has already sent the start text but gets
// neither kind 3 nor kind 4.
bool TDHTMLExportManager::exportBooks(TExportData* job, CString to) {
  // The send helpers read the callback from request, so it has to be set before the first text
  // goes out.
  if (!request) request = job;
  sendText(IDS_EXPORT_START);
  if (!checkRequest(job, to)) return false;
  target = to;
  lastPercent = 0;
  if (job->outputFormat == 1) {
    progress->setPhaseCount(3);
    // The shares of the phases add up to 100. With 70 for phase 1, half of that phase counts as 35
    // overall. Format 1 has a third phase for building the program.
    progress->setTotalPercentageForPhase(1, 70);
    progress->setTotalPercentageForPhase(2, 10);
    progress->setTotalPercentageForPhase(3, 20);
  } else {
    progress->setPhaseCount(2);
    progress->setTotalPercentageForPhase(1, 75);
    progress->setTotalPercentageForPhase(2, 25);
  }
  sendKind(3);
  progress->setCurrentPercentageForPhase(1, 0);
  reportProgress();
  bool result = true;
  std::unique_ptr<TPtrIterator> objects(job->models->createIterator());
  if (objects && objects->hasMoreElements()) {
    sendText(IDS_EXPORT_OBJECTS);
    result = exportBook(static_cast<TObjectModel*>(objects->nextElement()));
  }
  objects.reset();
  progress->setCurrentPercentageForPhase(3, 1.0f);
  reportProgress();
  // Sent after a failure too, so kind 4 marks the end and not success; only the return value tells
  // them apart.
  sendKind(4);
  sendText(IDS_EXPORT_END);
  return result;
}

// Runs the passes, makes the archive, then either wraps it in a program or moves it to the target.
// Each step depends on the one before having succeeded. The work folder goes last, on success and
// failure alike, because the builder reads its extracted files from there.
bool TDHTMLExportManager::exportBook(TObjectModel* book) {
  if (getWorkFolder().IsEmpty()) return false;
  bool result = runPasses(book);
  CString archive;
  if (result) {
    sendText(IDS_EXPORT_ZIP);
    result = makeArchive(archive) && addTableFilesToArchive(archive);
  }
  if (result && request->outputFormat == 1) {
    sendText(IDS_DHTML_AUTORUN);
    progress->setCurrentPercentageForPhase(3, 0);
    reportProgress();
    result = buildAutorunPackage(autorunInfo(book, archive, target));
  } else if (result) {
    // The platform's move never replaces an existing target.
    result = MoveFile(archive, target) != 0;
    progress->setCurrentPercentageForPhase(2, 1.0f);
    reportProgress();
  }
  removeWorkFolder();
  return result;
}

// Builds the program around an archive the caller supplies, so no passes run and no archive is
// made here. That leaves a single phase worth the full 100 percent.
bool TDHTMLExportManager::exportAutorun(TExportData* job, CString archive, CString to) {
  if (!request) request = job;
  sendText(IDS_EXPORT_START);
  if (!checkRequest(job, to)) return false;
  target = to;
  lastPercent = 0;
  progress->setPhaseCount(1);
  progress->setTotalPercentageForPhase(1, 100);
  sendKind(3);
  progress->setCurrentPercentageForPhase(1, 0);
  reportProgress();
  // The builder writes its work files there; the folder stays until the destructor.
  getWorkFolder();
  bool result = true;
  std::unique_ptr<TPtrIterator> objects(job->models->createIterator());
  // Only the first model is used, and only for the book's name; with no model nothing is built and
  // the result stays true.
  if (objects && objects->hasMoreElements()) {
    auto* book = static_cast<TObjectModel*>(objects->nextElement());
    sendText(IDS_EXPORT_OBJECTS);
    sendText(IDS_DHTML_AUTORUN);
    progress->setCurrentPercentageForPhase(1, 0);
    reportProgress();
    result = buildAutorunPackage(autorunInfo(book, archive, target));
  }
  objects.reset();
  progress->setCurrentPercentageForPhase(1, 1.0f);
  reportProgress();
  sendKind(4);
  sendText(IDS_EXPORT_END);
  return result;
}
