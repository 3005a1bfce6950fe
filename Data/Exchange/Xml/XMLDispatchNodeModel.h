// XMLDispatchNodeModel: the serializer of dispatch nodes: node id and property value.
#pragma once
#include "Data/Exchange/Xml/XMLObjectModel.h"

class XMLDispatchNodeModel : public XMLObjectModel {
 public:
  explicit XMLDispatchNodeModel(TObjectModel* model) : XMLObjectModel(model) {}

  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;

  static const CString& holderName();
};
