// XMLMediumModel: the serializer of media: name and place on the shelf.
#pragma once
#include "Data/Exchange/Xml/XMLDispatchNodeRefModel.h"

class XMLMediumModel : public XMLDispatchNodeRefModel {
 public:
  explicit XMLMediumModel(TObjectModel* model) : XMLDispatchNodeRefModel(model) {}

  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;

  static const CString& holderName();
};
