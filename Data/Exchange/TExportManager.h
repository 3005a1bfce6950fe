// TExportManager: the exporters' factory and base, and the export request record.
#pragma once
#include "Data/Exchange/TImportManager.h"
#include "Platform/Mfc/CString.h"

class TPtrArray;

// The caller owns the record; exportType and outputFormat must be set, their defaults are
// refused by every exporter.
struct TExportData {
  TExportData() = default;

  TPtrArray* models = nullptr;
  bool includeContents = false;
  bool includeStickers = true;
  bool includeHighlighters = true;
  bool reservedOption = false;
  bool includeBranding = true;
  bool includePhotos = true;
  TLProgressCallback callback = nullptr;
  void* userData = nullptr;
  int exportType = 3;    // 1 books, 2 library, 3 not chosen
  int outputFormat = 4;  // 3 XML book archive, 1 and 2 the Web-book forms, 4 not chosen
  int dhtmlVariant = 1;
  bool dhtmlFlag = false;
};

// One export job: made by createExportManager, exportBooks once, deleted by the caller, which
// removes the work folder with everything in it.
class TExportManager {
 public:
  virtual ~TExportManager();

  // "DHTML" (in any case) gives the Web-book exporter, "XML" the XML exporter; any other word null. The caller deletes it.
  static TExportManager* createExportManager(CString format);

  // Keeps the request; false for a request every exporter refuses or whose models are not
  // all of the kind its export type asks for. The target is not looked at here.
  virtual bool checkRequest(TExportData* request, CString target);
  virtual bool exportBooks(TExportData* request, CString target) = 0;
  virtual bool exportAutorun(TExportData* request, CString first, CString second) = 0;

  // Made (mode 0700) on first use; empty when no folder could be made.
  CString getWorkFolder();
  TExportData* getRequest() { return request; }

 protected:
  TExportManager() = default;
  TExportManager(const TExportManager&) = delete;
  TExportManager& operator=(const TExportManager&) = delete;

  TExportData* request = nullptr;
  CString workFolder;
};
