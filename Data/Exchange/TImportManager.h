// TImportManager: the importer of book archives, its request record, the book descriptions it offers and the progress callback.
#pragma once
#include "Platform/Mfc/CString.h"
#include "Platform/Win32/WinTypes.h"

class TObjectModel;
class TProgressHelper;
class TPtrArray;

// callback(kind, value, 0, text, 0, userData); the result is ignored. Kinds sent: 0 one
// object read or written, 1 status text, 3 begin, 4 end, 9 global percentage in value.
typedef int (*TLProgressCallback)(int kind, int value, int third, const char* text, int fifth, void* userData);

// The caller owns the record and everything it points to.
struct TImportData {
  TImportData() = default;
  TImportData(const TImportData&) = default;
  TImportData& operator=(const TImportData&) = default;
  ~TImportData() = default;

  TLProgressCallback callback = nullptr;  // every report is skipped when null
  void* userData = nullptr;
  TPtrArray* selection = nullptr;        // of TImportWizardData*; null or empty: every book offered
  TPtrArray* importedObjects = nullptr;  // receives each imported top-level model; required
};

// One book that an archive offers.
class TImportWizardData {
 public:
  TImportWizardData() = default;
  TImportWizardData(const TImportWizardData&) = default;
  TImportWizardData& operator=(const TImportWizardData&) = default;
  virtual ~TImportWizardData() = default;

  CString reference;  // "[" type ";" id "]"
  CString title;
  CString authorName;
  CString pageCount;  // decimal text
  int bookStyle = 0;
  bool selected = false;
  TObjectModel* targetModel = nullptr;  // an existing model that receives the imported book
};

// One import job: made by createImportManager with the archive extracted once, used once and
// deleted by the caller, which removes its scratch folder with everything in it.
class TImportManager {
 public:
  virtual ~TImportManager();

  // A new importer for the archive, or null (empty path, unreadable file, failed extraction,
  // no "*.plx" document). The caller deletes it.
  static TImportManager* createImportManager(CString archivePath);

  // Bodies for the concrete importer, which calls them first.
  virtual bool import(TImportData* request) = 0;
  virtual bool getBooksInfoForWizard(TPtrArray* list) = 0;

  // Kind 9 with the global percentage, only when its integer value changed.
  void notifyGlobalProgress();
  TProgressHelper* getProgressHelper() { return progress; }
  CString getTempFolder() const { return tempFolder; }
  CString getXmlDocumentPath() const { return xmlDocumentPath; }
  CString getArchivePath() const { return archivePath; }
  TImportData* getImportData() { return request; }

  // Extracts every member of the archive below destination. With a manager the extraction
  // reports its percentage into the manager's phase 1; the first extraction of an archive
  // (firstExtraction) reports nothing.
  static bool unzipArchive(TImportManager* manager, CString archivePath, CString destination, bool firstExtraction);

  // Sends a status text of the language pack as kind 1 (nothing without a callback).
  void sendText(unsigned textId);

 protected:
  TImportManager();
  TImportManager(const TImportManager&) = delete;
  TImportManager& operator=(const TImportManager&) = delete;

  // The manager's folder: a new numbered scratch folder, made now; false when none can be made.
  bool createTempFolder();

  TImportData* request = nullptr;
  CString archivePath;
  CString xmlDocumentPath;
  CString tempFolder;  // with a trailing separator
  TProgressHelper* progress;
  int lastPercentage = 0;

  friend class TXMLImportManager;
};

// The import's progress callbacks from inside the unzip engine.
namespace tlshare {
int unzipPercentCallback(LONG_PTR reserved, int percent, void* cell);
int unzipMessageCallback(int kind, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, const char*, void*);
}  // namespace tlshare
