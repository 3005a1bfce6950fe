// XMLGenericContainerModel: the serializer of containers: parent, name, location and child containers.
#pragma once
#include "Data/Exchange/Xml/XMLDispatchNodeRefModel.h"

class XMLGenericContainerModel : public XMLDispatchNodeRefModel {
 public:
  explicit XMLGenericContainerModel(TObjectModel* model) : XMLDispatchNodeRefModel(model) {}

  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;

  static const CString& holderName();
};
