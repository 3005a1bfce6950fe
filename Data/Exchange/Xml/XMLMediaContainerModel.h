// XMLMediaContainerModel: the serializer of media containers: the media they hold.
#pragma once
#include "Data/Exchange/Xml/XMLGenericContainerModel.h"

class XMLMediaContainerModel : public XMLGenericContainerModel {
 public:
  explicit XMLMediaContainerModel(TObjectModel* model) : XMLGenericContainerModel(model) {}

  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;

  static const CString& holderName();
};
