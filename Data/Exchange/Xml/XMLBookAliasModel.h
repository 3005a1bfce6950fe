// XMLBookAliasModel: the serializer of book aliases: the book they stand for.
#pragma once
#include "Data/Exchange/Xml/XMLMediumModel.h"

class XMLBookAliasModel : public XMLMediumModel {
 public:
  explicit XMLBookAliasModel(TObjectModel* model) : XMLMediumModel(model) {}

  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;

  static const CString& holderName();
};
