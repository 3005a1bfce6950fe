// XMLKeywordModel: the serializer of keywords: their text.
#pragma once
#include "Data/Exchange/Xml/XMLObjectModel.h"

// Adds the text to what a plain object carries; the model passed in must be a TKeywordModel,
// because both overrides cast to it.
class XMLKeywordModel : public XMLObjectModel {
 public:
  explicit XMLKeywordModel(TObjectModel* model) : XMLObjectModel(model) {}

  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;

  static const CString& holderName();
};
