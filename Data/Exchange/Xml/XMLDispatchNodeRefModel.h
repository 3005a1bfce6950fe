// XMLDispatchNodeRefModel: the serializer of what refers to a dispatch node: the node.
#pragma once
#include "Data/Exchange/Xml/XMLObjectModel.h"

class XMLDispatchNodeRefModel : public XMLObjectModel {
 public:
  explicit XMLDispatchNodeRefModel(TObjectModel* model) : XMLObjectModel(model) {}

  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;

  static const CString& holderName();
};
