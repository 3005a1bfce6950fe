// XMLObjectAvailableDescription and XMLBookAvailableDescription: one offered object, and what a list of books shows of it.
#pragma once
#include "Data/Exchange/Xml/XMLPureObjects/XMLPureObject.h"

class TBookModel;

class XMLObjectAvailableDescription : public XMLPureObject {
 public:
  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;
  CString getClassName() override;
  bool isKindOf(const CString& className) override;

  // "[type;id]" of the offered object in this document.
  CString objectRef;
};

class XMLBookAvailableDescription : public XMLObjectAvailableDescription {
 public:
  // The book's title, author, page count and style, offered under that reference.
  void describe(TBookModel* book, const CString& reference);

  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;
  CString getClassName() override;
  bool isKindOf(const CString& className) override;

  CString title, authorName;
  int pageCount = 0;
  int style = 0;
  bool coverStyleRead = false;
};
