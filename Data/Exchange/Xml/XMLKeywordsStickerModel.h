// XMLKeywordsStickerModel: the serializer of keywords stickers: the keywords they list.
#pragma once
#include "Data/Exchange/Xml/XMLStickerModel.h"

class XMLKeywordsStickerModel : public XMLStickerModel {
 public:
  explicit XMLKeywordsStickerModel(TObjectModel* model) : XMLStickerModel(model) {}

  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;

  static const CString& holderName();
};
