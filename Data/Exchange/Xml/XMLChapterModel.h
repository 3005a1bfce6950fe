// XMLChapterModel: the serializer of chapters: the pages they hold.
#pragma once
#include "Data/Exchange/Xml/XMLDividerModel.h"

class XMLChapterModel : public XMLDividerModel {
 public:
  explicit XMLChapterModel(TObjectModel* model) : XMLDividerModel(model) {}

  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;

  static const CString& holderName();
};
