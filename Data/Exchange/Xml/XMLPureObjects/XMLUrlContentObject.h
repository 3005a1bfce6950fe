// XMLUrlContentObject: the stored file of one URL carried between a cache (or a local file) and the archive.
#pragma once
#include "Data/Exchange/Xml/XMLPureObjects/XMLPureObject.h"

struct IPelinorCacheEntry;

class XMLUrlContentObject : public XMLPureObject {
 public:
  // Finds the URL's file (network cache, local file, filter cache, first found wins) and
  // registers it as an archive entry; false registers nothing.
  bool initFromUrl(CString url, TXMLExportManager* context);
  // The URL under which the imported file is now kept; empty when nothing was imported.
  CString importContent(TVersion10XMLImport* context);

  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;
  CString getClassName() override;
  bool isKindOf(const CString& className) override;

  CString url, cacheName, filePathInArchive, cacheEntryHeaders;

  // Headers that are not carried: the user's cookies stay on this machine, and the receiving
  // cache names and measures its body itself.
  static bool isPrivateHeader(const CString& name);

 private:
  static bool canOpenFile(const CString& path);
  static CString getHeadersText(IPelinorCacheEntry* entry);
  bool fromCache(const CString& text, const char16_t* cache, const char* name, const char* folder,
                 TXMLExportManager* context);
  bool fromLocalFile(const CString& text, TXMLExportManager* context);
  CString importIntoCache(TVersion10XMLImport* context);
  void restoreHeaders(IPelinorCacheEntry* entry);
};
