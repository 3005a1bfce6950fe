// TXMLExportManager: the exporter of book archives, and the context that every serializer of an export writes through.
#pragma once
#include <string>
#include <unordered_map>
#include <vector>

#include "Data/Exchange/TExportManager.h"
#include "Platform/Mfc/CString.h"

class CFile;
class TDBObject;
class TObjectModel;
class TProgressHelper;
class TPtrToPtrHashTable;
class TStringToPtrHashTable;
class TStringToStringHashTable;
class TXMLUtils;

// The per-export tables (ids by persistent object, bag files and id counters by type) live
// during one export; the services that use them make them when they are missing.
class TXMLExportManager : public TExportManager {
 public:
  TXMLExportManager();
  ~TXMLExportManager() override;

  // Any output format but the XML book archive is refused with a message box.
  bool checkRequest(TExportData* request, CString target) override;
  bool exportBooks(TExportData* request, CString target) override;
  bool exportAutorun(TExportData* request, CString first, CString second) override;

  // The open file that collects the objects of a type (a new random ".pl" file of the work
  // folder on first use); null when it cannot be made.
  CFile* getBagFile(TObjectModel* model);
  CFile* getBagFile(const CString& type);
  // 1, 2, 3 … per type.
  int nextObjectId(TObjectModel* model);
  int nextObjectId(const CString& type);
  // 0 when the object has no id yet.
  int getObjectId(TDBObject* object);
  void setObjectId(TDBObject* object, int id);
  TXMLUtils* getXMLUtils() { return xmlUtils; }
  // One file of the archive under its archive name ("/" separators); a second entry of a
  // name replaces the first.
  void addArchiveEntry(CString diskPath, CString archiveName);
  TStringToStringHashTable* getArchiveEntries() { return archiveEntries; }
  // The disk path of the entry an item of the zip names: the first entry whose name is the item's,
  // with either separator, without regard to case. False when there is none.
  bool findArchiveEntry(const CString& itemName, CString& diskPath);

  // Progress: kind 0 for each object written, kind 9 when the integer percentage changed.
  void reportObjectWritten();
  void reportProgress();
  void sendText(unsigned textId, const CString* insert = nullptr);
  TProgressHelper* getProgressHelper() { return progress; }
  int modelCount = 0;
  int modelNumber = 0;
  int bookPageCount = 0;
  int pageNumber = 0;

  // An object whose writing failed after its id was recorded leaves references to an object
  // missing from its bag: the export then answers false.
  void recordObjectFailure() { objectFailed = true; }
  bool hasObjectFailure() const { return objectFailed; }

  // The per-export tables: made empty, and closed and freed with their bag files.
  void beginTables();
  void endTables();
  // The bags wrapped in the document's PL_OBJECTS frame, appended to the document file.
  void writeBags(CFile* document);
  // The whole document: its frame around the bags; false (and an empty file) when a model of
  // the request received no id.
  bool writeDocument(const CString& path);

  // The archive name of the document for a target: its file name with ".plx".
  static CString documentEntryName(const CString& target);

 private:
  bool writeModel(TObjectModel* model);
  // The archive is moved onto the target only when it is to be delivered.
  bool zipArchive(const CString& target, bool deliver);

  TPtrToPtrHashTable* objectIds = nullptr;
  TStringToPtrHashTable* bagFiles = nullptr;
  TStringToPtrHashTable* idCounters = nullptr;
  TXMLUtils* xmlUtils;
  TStringToStringHashTable* archiveEntries = nullptr;
  // The entries' names by their lower-case form with "/" separators: an item's candidates found
  // at once instead of by a walk of every name.
  std::unordered_map<std::string, std::vector<CString>> entryNames;
  TProgressHelper* progress;
  int lastPercentage = 0;
  bool objectFailed = false;
};
