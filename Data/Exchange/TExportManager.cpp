// TExportManager: the format factory, the base check of every request and the work folder.
#include "Data/Exchange/TExportManager.h"

#include <memory>

#include "Collections/TLockedArray.h"
#include "Data/Exchange/DHtml/DHtmlExport/TDHTMLExportManager.h"
#include "Data/Exchange/ScratchFolder.h"
#include "Data/Exchange/Xml/XmlExport/TXMLExportManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TObjectModel.h"
#include "Os/Utils/TPath.h"

TExportManager::~TExportManager() {
  // The name is empty unless getWorkFolder made a folder, so only a folder of this job is removed.
  if (!workFolder.IsEmpty()) TPath::RemoveDirectoryA(workFolder);
}

TExportManager* TExportManager::createExportManager(CString format) {
  if (format.CompareNoCase("DHTML") == 0) return new TDHTMLExportManager;
  if (format.CompareNoCase("XML") == 0) return new TXMLExportManager;
  return nullptr;
}

bool TExportManager::checkRequest(TExportData* job, CString) {
  if (!job) return false;
  // Stored before the checks, so getRequest returns the record even after a refusal.
  request = job;
  if (job->exportType == 3 || job->outputFormat == 4 || job->dhtmlVariant == 3) return false;
  // An exportType other than 1 or 2 has no expected kind: 0 passes the test above and is refused
  // below.
  const char* expected = job->exportType == 2 ? T_MEDIA_LIBRARY_MODEL_NAME
                         : job->exportType == 1 ? T_BOOK_MODEL_NAME
                                                : nullptr;
  if (!expected || !job->models) return false;
  std::unique_ptr<TPtrIterator> models(job->models->createIterator());
  if (!models) return false;
  // An empty list passes, since only models that are present are checked. The entries are cast
  // unchecked, so the list must hold TObjectModel pointers.
  while (models->hasMoreElements()) {
    auto* model = static_cast<TObjectModel*>(models->nextElement());
    if (!model || !model->isKindOf(expected)) return false;
  }
  return true;
}

CString TExportManager::getWorkFolder() {
  // A failed attempt leaves workFolder empty, so the next call tries again.
  if (workFolder.IsEmpty()) tlshare::makeScratchFolder(workFolder);
  return workFolder;
}
