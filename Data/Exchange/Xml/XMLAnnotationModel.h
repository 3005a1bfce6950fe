// XMLAnnotationModel: the serializer of annotations: their page, colour and text, and the content they go with.
#pragma once
#include "Data/Exchange/Xml/XMLObjectModel.h"

class XMLAnnotationModel : public XMLObjectModel {
 public:
  explicit XMLAnnotationModel(TObjectModel* model) : XMLObjectModel(model) {}

  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;

  static const CString& holderName();
};
