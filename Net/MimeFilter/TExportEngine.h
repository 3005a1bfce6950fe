// The export engines' common part: the conversion kit loaded from its folder, started, given its options, and
// the engine table through which the kit's callback finds its engine.
#pragma once
#include "Collections/TLockedArray.h"
#include "Os/Utils/TLocker.h"
#include "Platform/Com/Unknown.h"
#include "Platform/Convert/ConvertKit.h"
#include "Platform/Mfc/CString.h"

class TExportEngine {
 public:
  TExportEngine(LPCSTR reportSource, TPtrArray& table);
  TExportEngine(const TExportEngine&) = delete;
  TExportEngine& operator=(const TExportEngine&) = delete;

  // Loads the kit and starts it: S_OK or E_FAIL.
  virtual HRESULT initialize();
  // Stops the kit and frees its libraries: S_OK, or E_FAIL when the stop or the freeing fails.
  virtual HRESULT deinitialize();
  // Converts source into destination; 0 on success, 1 on failure. (`export` itself is a reserved word.)
  virtual int exportFile(const CString& source, const CString& destination, const CString& url) = 0;
  virtual CString getExportedMime() = 0;
  // Stops the kit when it was started and deletes the template file.
  virtual ~TExportEngine();

  bool isInitialized() const { return m_initialized; }

 protected:
  bool loadLibraries();
  bool resolveEntryPoints();
  int unloadLibraries();
  void reportLibraryLoadError(const CString& path);
  // The kit folder: "InsoPath" when it names a folder inside the program folder, else found below it.
  bool findKitFolder(CString& folder);
  void enterTable();
  KITERR setPreliminaryOptions();
  // The source opened and given its document options; on failure the document is closed again.
  bool openDocument(const CString& source);
  // The export into the main output file opened with its options, run and closed, then the document closed;
  // false when a call of these fails (what the run raises through the callback is dropped).
  bool runExport(const CString& mainPath, KITCALLBACK callback);
  KITERR setDefaultHTMLOptions();
  void makeTemplateFile();

  TLocker m_lock;
  bool m_initialized = false;
  KITHANDLE m_document = 0;
  KITHANDLE m_export = 0;
  TPtrArray m_libraries;
  DAINITPROC m_DAInit = nullptr;
  DADEINITPROC m_DADeInit = nullptr;
  EXRUNEXPORTPROC m_EXRunExport = nullptr;
  EXCLOSEEXPORTPROC m_EXCloseExport = nullptr;
  EXOPENEXPORTPROC m_EXOpenExport = nullptr;
  DACLOSEDOCUMENTPROC m_DACloseDocument = nullptr;
  DAOPENDOCUMENTPROC m_DAOpenDocument = nullptr;
  DASETOPTIONPROC m_DASetOption = nullptr;
  DAGETOPTIONPROC m_DAGetOption = nullptr;
  CString m_templatePath;
  int m_engineNumber;
  CString m_reportSource;
  TPtrArray& m_table;
};

// Names of the kit's modules in load order, and of the module searched for.
extern const char* const kKitLibraries[8];
// Where the kit folder is remembered.
extern const char kKitRegistryKey[];
extern const char kKitRegistryValue[];
