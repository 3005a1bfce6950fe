// XMLMediaShelfModel: the serializer of shelves: their colour.
#pragma once
#include "Data/Exchange/Xml/XMLMediaContainerModel.h"

// Adds a colour to what a media container carries; the model passed in must be a TMediaShelfModel,
// because both overrides cast to it.
class XMLMediaShelfModel : public XMLMediaContainerModel {
 public:
  explicit XMLMediaShelfModel(TObjectModel* model) : XMLMediaContainerModel(model) {}

  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;

  static const CString& holderName();
};
