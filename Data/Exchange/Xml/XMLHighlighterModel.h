// XMLHighlighterModel: the serializer of highlighters: the range of text they mark.
#pragma once
#include "Data/Exchange/Xml/XMLAnnotationModel.h"

class XMLHighlighterModel : public XMLAnnotationModel {
 public:
  explicit XMLHighlighterModel(TObjectModel* model) : XMLAnnotationModel(model) {}

  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;

  static const CString& holderName();
};
