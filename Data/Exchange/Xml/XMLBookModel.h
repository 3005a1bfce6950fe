// XMLBookModel: the serializer of books: the pages before the summary, the summary and the index.
#pragma once
#include "Data/Exchange/Xml/XMLMediumModel.h"

class XMLBookModel : public XMLMediumModel {
 public:
  explicit XMLBookModel(TObjectModel* model) : XMLMediumModel(model) {}

  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;

  static const CString& holderName();
};
