// XMLIndexModel: the serializer of indexes: a divider's attributes without the pages, and the book read back.
#pragma once
#include "Data/Exchange/Xml/XMLChapterModel.h"

class XMLIndexModel : public XMLChapterModel {
 public:
  explicit XMLIndexModel(TObjectModel* model) : XMLChapterModel(model) {}

  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;

  static const CString& holderName();
};
