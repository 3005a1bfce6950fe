// XMLSummaryModel: the serializer of summaries: a chapter's attributes, and the book read back.
#pragma once
#include "Data/Exchange/Xml/XMLChapterModel.h"

class XMLSummaryModel : public XMLChapterModel {
 public:
  explicit XMLSummaryModel(TObjectModel* model) : XMLChapterModel(model) {}

  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;

  static const CString& holderName();
};
