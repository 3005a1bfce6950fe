// The document engine: a document becomes one HTML page, its pictures entries of the "Filter" cache beside it.
#pragma once
#include "Net/MimeFilter/TExportEngine.h"

struct IPelinorCacheEntry;

class THTMLExportEngine : public TExportEngine {
 public:
  THTMLExportEngine();
  int exportFile(const CString& source, const CString& destination, const CString& url) override;
  CString getExportedMime() override { return "text/html"; }
  ~THTMLExportEngine() override;

  static KITERR exportCallback(KITHANDLE exportHandle, uintptr_t engineNumber, uint32_t command, void* record);

 private:
  KITERR newFile(KitNewFile& record);
  void endExport(bool success, const CString& mainPath, const CString& destination);

  CString m_documentUrl;
  TPtrArray m_subFiles;  // IPelinorCacheEntry*, one reference each
};

// The output format's extension and MIME type: ".html", ".gif", ".jpg", or none.
void exportFormatNames(uint32_t format, CString& extension, CString& mime);
