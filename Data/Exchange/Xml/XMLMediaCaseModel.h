// XMLMediaCaseModel: the serializer of cases: a container's attributes only.
#pragma once
#include "Data/Exchange/Xml/XMLGenericContainerModel.h"

// Adds no data to a container; its use is a holder name of its own, which readFields10 compares
// before passing an attribute on.
class XMLMediaCaseModel : public XMLGenericContainerModel {
 public:
  explicit XMLMediaCaseModel(TObjectModel* model) : XMLGenericContainerModel(model) {}

  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;

  static const CString& holderName();
};
