// XMLStickerModel: the serializer of stickers: their position and size.
#pragma once
#include "Data/Exchange/Xml/XMLAnnotationModel.h"

// Adds position and size to what the annotation serializer carries; the model given to the
// constructor must be a sticker, since later casts do not check it.
class XMLStickerModel : public XMLAnnotationModel {
 public:
  explicit XMLStickerModel(TObjectModel* model) : XMLAnnotationModel(model) {}

  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;

  static const CString& holderName();
};
