// XMLPageModel: the serializer of pages: book, title, annotations and content, the progress text of each page and the fix-ups of a page read.
#pragma once
#include "Data/Exchange/Xml/XMLObjectModel.h"

class XMLPageModel : public XMLObjectModel {
 public:
  explicit XMLPageModel(TObjectModel* model) : XMLObjectModel(model) {}

  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;
  // Tells the request's progress callback which page is on its way, then writes it.
  int writeObject(TXMLExportManager* context) override;
  // The attributes, then what every imported page gets whatever its document held.
  void readAttributes(TVersion10XMLImport* context, IXMLElement* element) override;

  static const CString& holderName();
};
