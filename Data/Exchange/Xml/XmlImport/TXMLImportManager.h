// TXMLImportManager: the importer of XML book documents, which loads the document and hands it to the reader of its version.
#pragma once
#include "Data/Exchange/TImportManager.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Xml/MsXml.h"

class TXMLImportManager : public TImportManager {
 public:
  TXMLImportManager() = default;

  bool import(TImportData* request) override;
  bool getBooksInfoForWizard(TPtrArray* list) override;

  // The document's root (a PL_FILE element) and its version text ("" without VERSION);
  // false when the parser cannot be made, the file cannot be opened or parsed, or the root is
  // another element. streamLoaded tells whether the parser's stream loading was reached.
  bool loadDocument(CComPtr<IXMLElement>& root, CString& version, bool* streamLoaded = nullptr);
};
