// XMLMediaLibraryModel: the serializer of the library: its two shelves in a library export.
#pragma once
#include "Data/Exchange/Xml/XMLGenericContainerModel.h"

class XMLMediaLibraryModel : public XMLGenericContainerModel {
 public:
  explicit XMLMediaLibraryModel(TObjectModel* model) : XMLGenericContainerModel(model) {}

  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;

  static const CString& holderName();
};
