// XMLBookmarkModel: the serializer of bookmarks: their horizontal position.
#pragma once
#include "Data/Exchange/Xml/XMLAnnotationModel.h"

// Extends the annotation serializer by one attribute; both overrides call their XMLAnnotationModel
// counterparts, so a bookmark also carries all that an annotation does.
class XMLBookmarkModel : public XMLAnnotationModel {
 public:
  explicit XMLBookmarkModel(TObjectModel* model) : XMLAnnotationModel(model) {}

  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;

  static const CString& holderName();
};
