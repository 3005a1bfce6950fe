// TXMLExportManager: the export of book archives: objects into bag files, bags into the document, document and contents into the zip.
#include "Data/Exchange/Xml/XmlExport/TXMLExportManager.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Collections/TLockedArray.h"
#include "Collections/TLockedMap.h"
#include "Data/Exchange/EngineText.h"
#include "Data/Exchange/ExchangeTexts.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/TUnZipManager.h"
#include "Data/Exchange/Xml/TXMLUtils.h"
#include "Data/Exchange/Xml/XMLObjectModel.h"
#include "Data/Exchange/Xml/XMLPureObjects/XMLBookAvailableDescription.h"
#include "Data/Exchange/Xml/XMLPureObjects/XMLFileDescriptionObject.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TObjectModel.h"
#include "Os/UserInterface/TProgressHelper.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TStringToStringHashTable.h"
#include "Os/Utils/TSystemInfo.h"
#include "Platform/Mfc/CFile.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Resources.h"

namespace {

using tlshare::EngineText;

// Turns the requested models into one zip archive in three phases. exportBooks has writeModel
// store the objects in one work file per type, the bags; writeDocument adds the file description
// and joins the bags into one XML document; zipArchive packs it with the files registered through
// addArchiveEntry and moves the result to the target. The order matters, because writeDocument
// looks up the ids assigned while the models were written and uses up the bags. The steps share
// the request, the tables, the work folder and the progress helper as members.
constexpr char kDocType[] = "<!DOCTYPE PlTomelo SYSTEM \"PlTomelo.dtd\">";

// The cell each zip callback receives.
struct ExporterCell {
  TXMLExportManager* exporter;
};

CString versionText() {
  HMODULE self = nullptr;
  char text[1024] = {};
  // The address of this function identifies the module that contains it, so the string is loaded
  // from that module even when it is not the main program. The handle's count is left unchanged
  // and needs no release. A missing or empty string gives "1.0".
  if (GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                        reinterpret_cast<LPCSTR>(&versionText), &self))
    LoadString(self, 1, text, sizeof text);
  return text[0] ? CString(text) : CString("1.0");
}

int zipPercent(LONG_PTR, int percent, void* data) {
  TXMLExportManager* exporter = static_cast<ExporterCell*>(data)->exporter;
  TExportData* request = exporter->getRequest();
  if (request && request->callback) {
    CString number;
    number.Format("%d", percent);
    exporter->sendText(IDS_EXPORT_ZIP_PERCENT, &number);
  }
  exporter->getProgressHelper()->setCurrentPercentageForPhase(3, float(percent) / 100.0f);
  exporter->reportProgress();
  return 0;
}

int zipStatus(LONG_PTR, LONG_PTR, void*) { return 0; }

int zipMessage(int kind, LONG_PTR a, LONG_PTR b, LONG_PTR c, LONG_PTR d, const char* text, void* data) {
  return tlshare::unzipMessageCallback(kind, a, b, c, d, text, data);
}

int zipEntryFile(DZ_ENTRY_FILE* record, void* data) {
  CString path;
  // The length must be smaller than the field so that the closing zero fits too. For an unknown
  // name or a longer path the record is left as it came.
  if (static_cast<ExporterCell*>(data)->exporter->findArchiveEntry(record->itemName, path) &&
      path.GetLength() < int(sizeof record->filePath))
    std::strcpy(record->filePath, path);
  return 0;
}

// The form under which entry names are found: lower case, "/" separators.
std::string entryKey(const CString& name) {
  std::string key(name);
  // "Images\Logo.GIF" becomes "images/logo.gif". Only the letters A to Z are folded, so the key
  // does not depend on the locale.
  for (char& c : key) {
    if (c == '\\') c = '/';
    else if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return key;
}

// A library export holds an id for every object of the library: the table's buckets are made
// for that many, since the table never grows them.
TPtrToPtrHashTable* newObjectIdTable() {
  auto* table = new TPtrToPtrHashTable;
  table->InitHashTable(65521);
  return table;
}

}  // namespace

TXMLExportManager::TXMLExportManager() : xmlUtils(new TXMLUtils), progress(new TProgressHelper) {}

TXMLExportManager::~TXMLExportManager() {
  endTables();
  delete xmlUtils;
  if (archiveEntries) {
    archiveEntries->RemoveAll();
    delete archiveEntries;
  }
  delete progress;
}

bool TXMLExportManager::checkRequest(TExportData* job, CString target) {
  if (!job) return false;
  if (job->outputFormat == 3) return TExportManager::checkRequest(job, target);
  TL_TRACE(TErr::D_LOG | TErr::D_BOX, TErr::G_FAT, TErr::NO_ID, "Xml Export Output Format not supported : (%1!d!)",
           job->outputFormat);
  return false;
}

bool TXMLExportManager::exportAutorun(TExportData*, CString, CString) { return false; }

void TXMLExportManager::beginTables() {
  // Ids, counters and bags of an earlier run are dropped first, so numbering starts again at 1 and
  // no old object gets into the new document.
  endTables();
  objectIds = newObjectIdTable();
  bagFiles = new TStringToPtrHashTable;
  idCounters = new TStringToPtrHashTable;
}

void TXMLExportManager::endTables() {
  if (objectIds) {
    objectIds->RemoveAll();
    delete objectIds;
    objectIds = nullptr;
  }
  if (bagFiles) {
    std::unique_ptr<TPtrIterator> files(bagFiles->createValueIterator());
    while (files && files->hasMoreElements()) {
      auto* file = static_cast<CFile*>(files->nextElement());
      if (!file) continue;
      // Abort closes the file without throwing, which matters because the destructor comes through
      // here too. Bags that writeBags has finished are null in the table and are skipped above.
      file->Abort();
      delete file;
    }
    bagFiles->RemoveAll();
    delete bagFiles;
    bagFiles = nullptr;
  }
  if (idCounters) {
    idCounters->RemoveAll();
    delete idCounters;
    idCounters = nullptr;
  }
}

CFile* TXMLExportManager::getBagFile(TObjectModel* model) { return model ? getBagFile(model->getModelName()) : nullptr; }

CFile* TXMLExportManager::getBagFile(const CString& type) {
  if (!bagFiles) bagFiles = new TStringToPtrHashTable;
  void* found = nullptr;
  if (bagFiles->lookup(type, found) && found) return static_cast<CFile*>(found);
  const CString folder = getWorkFolder();
  if (folder.IsEmpty()) return nullptr;
  CString path;
  TPath::CreateRandomFilePath(folder, ".pl", path);
  auto file = std::make_unique<CFile>();
  if (!file->Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) return nullptr;
  // The file is released only after the table has it; if put throws, the unique_ptr still closes
  // and deletes it.
  bagFiles->put(type, file.get());
  return file.release();
}

int TXMLExportManager::nextObjectId(TObjectModel* model) { return model ? nextObjectId(model->getModelName()) : 0; }

int TXMLExportManager::nextObjectId(const CString& type) {
  if (!idCounters) idCounters = new TStringToPtrHashTable;
  void* last = nullptr;
  idCounters->lookup(type, last);
  // The table keeps the number itself in the pointer's place. A type not seen before leaves null,
  // which counts as 0, so its first id is 1 and 0 stays free to mean that there is no id.
  const int id = int(reinterpret_cast<intptr_t>(last)) + 1;
  idCounters->put(type, reinterpret_cast<void*>(intptr_t(id)));
  return id;
}

int TXMLExportManager::getObjectId(TDBObject* object) {
  void* id = nullptr;
  if (!objectIds || !object || !objectIds->lookup(object, id)) return 0;
  return int(reinterpret_cast<intptr_t>(id));
}

void TXMLExportManager::setObjectId(TDBObject* object, int id) {
  if (!objectIds) objectIds = newObjectIdTable();
  if (object) objectIds->put(object, reinterpret_cast<void*>(intptr_t(id)));
}

void TXMLExportManager::addArchiveEntry(CString diskPath, CString archiveName) {
  if (!archiveEntries) archiveEntries = new TStringToStringHashTable;
  archiveEntries->put(archiveName, diskPath);
  std::vector<CString>& names = entryNames[entryKey(archiveName)];
  // A name added twice is listed once, since findArchiveEntry takes a second matching name as a
  // sign of ambiguity.
  if (std::find(names.begin(), names.end(), archiveName) == names.end()) names.push_back(archiveName);
}

bool TXMLExportManager::findArchiveEntry(const CString& itemName, CString& diskPath) {
  if (!archiveEntries) return false;
  CString slashes(itemName), backslashes(itemName);
  slashes.Replace('\\', '/');
  backslashes.Replace('/', '\\');
  // The key only narrows the search. A name must also equal the requested one, apart from case,
  // with its separators either all "/" or all "\", so a registered name that mixes both is not
  // found.
  auto named = [&](const CString& key) { return key.CompareNoCase(slashes) == 0 || key.CompareNoCase(backslashes) == 0; };
  const auto candidates = entryNames.find(entryKey(itemName));
  if (candidates == entryNames.end()) return false;
  const CString* match = nullptr;
  for (const CString& key : candidates->second) {
    if (!named(key)) continue;
    // Names that differ only in case or separators: the first the table's walk meets is the one.
    if (match) {
      std::unique_ptr<TStringIterator> keys(archiveEntries->createKeyIterator());
      while (keys && keys->hasMoreElements()) {
        const CString walked = keys->nextElement();
        if (!named(walked)) continue;
        diskPath = archiveEntries->get(walked);
        return true;
      }
      return false;
    }
    match = &key;
  }
  if (!match) return false;
  diskPath = archiveEntries->get(*match);
  return true;
}

void TXMLExportManager::reportObjectWritten() {
  if (request && request->callback) request->callback(0, 0, 0, nullptr, 0, request->userData);
}

void TXMLExportManager::reportProgress() {
  if (!request || !request->callback) return;
  const int percentage = int(progress->getCurrentGlobalPercentage());
  // Only a change of the whole percentage is sent: 41.2 and then 41.9 both give 41 and cause one
  // call. Without this the callback would run for each model even when the number stands still.
  if (percentage == lastPercentage) return;
  lastPercentage = percentage;
  request->callback(9, percentage, 0, nullptr, 0, request->userData);
}

void TXMLExportManager::sendText(unsigned textId, const CString* insert) {
  if (!request || !request->callback) return;
  const CString text = insert ? tlshare::exchangeText(textId, *insert) : tlshare::exchangeText(textId);
  request->callback(1, 0, 0, text, 0, request->userData);
}

CString TXMLExportManager::documentEntryName(const CString& target) {
  CString name(target);
  const int slash = name.ReverseFind('/');
  if (slash >= 0) name = name.Mid(slash + 1);
  const int dot = name.ReverseFind('.');
  // Only the last extension is cut: "/home/u/a.b.plz" gives "a.b.plx". A target such as
  // "/tmp/.plz" leaves nothing before the dot and falls back to "default.plx".
  if (dot >= 0) name = name.Left(dot);
  if (name.IsEmpty()) return CString("default.plx");
  name += ".plx";
  if (name.GetLength() > 260) return CString("default.plx");
  return name;
}

bool TXMLExportManager::writeModel(TObjectModel* model) {
  std::unique_ptr<XMLObjectModel> serializer(xmlUtils->createXMLModel(model));
  // A model for which no serializer exists counts as failed, just like one whose object gets the
  // id 0.
  const int id = serializer ? serializer->writeObject(this) : 0;
  if (modelCount > 0) progress->setCurrentPercentageForPhase(1, float(modelNumber) / float(modelCount));
  reportProgress();
  return id != 0;
}

void TXMLExportManager::writeBags(CFile* document) {
  TExportBuffer buffer;
  buffer.appendLine("<PL_OBJECTS>", 0);
  buffer.appendNewLine();
  buffer.flush(document, true);
  if (bagFiles) {
    std::unique_ptr<TStringIterator> types(bagFiles->createKeyIterator());
    const int count = bagFiles->getCount();
    int number = 0;
    while (types && types->hasMoreElements()) {
      const CString type = types->nextElement();
      progress->setCurrentPercentageForPhase(2, float(++number) / float(count));
      reportProgress();
      buffer.appendLine("<PL_OBJECT_BAG TYPE=\"" + type + "\">", 0);
      buffer.appendNewLine();
      // The opening tag must be in the document before the bag is copied, because the copy goes
      // straight to the file and does not pass through the buffer.
      buffer.flush(document, true);
      void* found = nullptr;
      bagFiles->lookup(type, found);
      if (auto* bag = static_cast<CFile*>(found)) {
        // The path is taken while the object still exists. The bag is then closed before it is
        // opened again for reading, so that everything written to it is in the file.
        const CString path = bag->GetFilePath();
        bag->Close();
        delete bag;
        // Null replaces the deleted file in the table; otherwise endTables would abort and delete
        // it a second time.
        bagFiles->put(type, nullptr);
        CFile in(path, CFile::modeRead | CFile::typeBinary);
        char chunk[1024];
        for (;;) {
          const UINT read = in.Read(chunk, sizeof chunk);
          if (read > 0) document->Write(chunk, read);
          if (read < sizeof chunk) break;
        }
        in.Close();
        DeleteFile(path);
      }
      buffer.appendLine("</PL_OBJECT_BAG>", 0);
      buffer.appendNewLine();
      buffer.flush(document, true);
    }
  }
  buffer.appendLine("</PL_OBJECTS>", 0);
  buffer.appendNewLine();
  buffer.flush(document, true);
}

bool TXMLExportManager::writeDocument(const CString& path) {
  CFile document(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
  TExportBuffer buffer;
  buffer.appendLine(kDocType, 0);
  buffer.appendNewLine();
  buffer.appendLine("<PL_FILE VERSION=\"" + versionText() + "\">", 0);
  buffer.appendNewLine();
  // An object that failed to write leaves references to nothing: the document stays empty.
  bool ok = !objectFailed;
  XMLFileDescriptionObject description;
  if (request && request->models) {
    std::unique_ptr<TPtrIterator> models(request->models->createIterator());
    while (ok && models && models->hasMoreElements()) {
      auto* model = static_cast<TObjectModel*>(models->nextElement());
      const int id = model ? getObjectId(model->getDBObject()) : 0;
      ok = id != 0;
      // A null model has the id 0, so the first test also keeps isKindOf from being called on it.
      // Models other than books need an id but get no description.
      if (!ok || !model->isKindOf(T_BOOK_MODEL_NAME)) continue;
      CString reference;
      reference.Format("[%s;%d]", (LPCSTR)model->getModelName(), id);
      auto* book = new XMLBookAvailableDescription;
      book->describe(static_cast<TBookModel*>(model), reference);
      // The description owns the book from here on and deletes it when this method ends.
      description.addObject(book);
    }
  }
  // This has to come before writeBags: the description and the books it lists are written into
  // bags themselves, and writeBags closes and deletes those files.
  if (ok) ok = description.writeObject(this) != 0;
  if (ok) {
    // The document type and the opening PL_FILE tag have waited in the buffer until now, which is
    // what keeps the document empty after a failure.
    buffer.flush(&document, true);
    writeBags(&document);
    buffer.appendLine("</PL_FILE>", 0);
    buffer.appendNewLine();
    buffer.flush(&document, true);
  }
  document.Close();
  return ok;
}

bool TXMLExportManager::zipArchive(const CString& target, bool deliver) {
  if (!TZipManager::initDynaZip32_ZIP()) return false;
  bool ok = true;
  CString archive;
  if (archiveEntries) {
    CString items;
    std::unique_ptr<TStringIterator> names(archiveEntries->createKeyIterator());
    while (names && names->hasMoreElements()) {
      if (!items.IsEmpty()) items += " ";
      // Quotes keep a name with spaces together as one item. These are archive names, not paths on
      // disk; zipEntryFile supplies the disk path for an item when asked.
      items += "\"" + names->nextElement() + "\"";
    }
    TPath::CreateRandomFilePath(getWorkFolder(), ".plZ", archive);
    ZIPCMDSTRUCT command;
    TZipManager::initZIPCmdStruct(&command);
    // The command holds bare pointers into these texts and to the cell below, so they must all
    // live until DZip_proc has returned.
    EngineText archiveText(archive), itemText(items), tempText(TSystemInfo::GetTempPathA());
    auto cell = std::make_unique<ExporterCell>(ExporterCell{this});
    command.function = ZIP_ADD;
    command.archivePath = archiveText.bytes.get();
    command.itemList = itemText.bytes.get();
    command.percentCallback = &zipPercent;
    command.percentData = cell.get();
    command.statusCallback = &zipStatus;
    command.compression = 9;
    if (tempText.bytes[0]) {
      command.useTempFolder = 1;
      command.tempFolder = tempText.bytes.get();
    }
    command.option4C = 1;
    command.messageCallback = &zipMessage;
    command.messageData = cell.get();
    command.entryFileCallback = &zipEntryFile;
    command.entryFileData = cell.get();
    if (request && request->callback) request->callback(3, 0, 0, nullptr, 0, request->userData);
    if (TZipManager::DZip_proc(&command) != 0) ok = false;
  }
  // An export that failed before the zip would deliver an archive with an empty document.
  if (!deliver) ok = false;
  // The archive is built under a random name in the work folder and moved only after success, so a
  // failed zip run leaves no partial file at the target.
  if (ok && !archive.IsEmpty() && !MoveFile(archive, target)) ok = false;
  if (!ok && !archive.IsEmpty()) DeleteFile(archive);
  return ok && !archive.IsEmpty();
}

bool TXMLExportManager::exportBooks(TExportData* job, CString target) {
  bool result = true;
  // The request is set before the first sendText, which stays silent without one. A request that
  // is already set is kept.
  if (!request) request = job;
  sendText(IDS_EXPORT_START);
  if (!checkRequest(job, target)) return false;
  lastPercentage = 0;
  progress->setPhaseCount(3);
  // The shares 70, 10 and 20 add up to 100 and belong to writing the models, joining the bags and
  // zipping.
  progress->setTotalPercentageForPhase(1, 70);
  progress->setTotalPercentageForPhase(2, 10);
  progress->setTotalPercentageForPhase(3, 20);
  if (job->callback) job->callback(3, 0, 0, nullptr, 0, job->userData);
  progress->setCurrentPercentageForPhase(1, 0);
  reportProgress();
  getWorkFolder();
  beginTables();
  objectFailed = false;
  modelCount = job->models->GetSize();
  if (modelCount > 0) sendText(IDS_EXPORT_OBJECTS);
  modelNumber = 0;
  std::unique_ptr<TPtrIterator> models(job->models->createIterator());
  while (models && models->hasMoreElements()) {
    ++modelNumber;
    bookPageCount = 0;
    pageNumber = 1;
    // writeModel stands on the left of the && so that the remaining models are still written after
    // one has failed. The calls below follow the same pattern.
    result = writeModel(static_cast<TObjectModel*>(models->nextElement())) && result;
  }
  sendText(IDS_EXPORT_DOCUMENT);
  CString document;
  TPath::CreateRandomFilePath(getWorkFolder(), ".pl", document);
  result = writeDocument(document) && result;
  // The document must be registered before zipArchive, which packs only registered entries. Its
  // name follows the target, so "Books.plz" contains "Books.plx".
  addArchiveEntry(document, documentEntryName(target));
  sendText(IDS_EXPORT_ZIP);
  result = zipArchive(target, result) && result;
  progress->setCurrentPercentageForPhase(3, 1.0f);
  reportProgress();
  if (job->callback) job->callback(4, 0, 0, nullptr, 0, job->userData);
  sendText(IDS_EXPORT_END);
  // The document lies in the work folder, so it is deleted, and endTables closes leftover bags,
  // before the folder itself is removed.
  DeleteFile(document);
  endTables();
  if (!workFolder.IsEmpty()) {
    TPath::RemoveDirectoryA(workFolder);
    workFolder.Empty();
  }
  // objectFailed is checked apart from the result, so a failure recorded there makes the export
  // fail even when the steps above reported success.
  return result && !objectFailed;
}
