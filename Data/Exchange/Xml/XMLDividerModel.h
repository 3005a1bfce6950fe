// XMLDividerModel: the serializer of dividers: their colour.
#pragma once
#include "Data/Exchange/Xml/XMLPageModel.h"

// Adds a colour to what a page carries; the model passed in must be a TDividerModel, because both
// overrides cast to it.
class XMLDividerModel : public XMLPageModel {
 public:
  explicit XMLDividerModel(TObjectModel* model) : XMLPageModel(model) {}

  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;

  static const CString& holderName();
};
