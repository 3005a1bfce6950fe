// XMLPropertyObjectModel: the serializer of property objects, one attribute per typed field.
#pragma once
#include "Data/Exchange/Xml/XMLObjectModel.h"

class TPropertyObjectModel;

// Some fields are written without a value: the receiving side keeps what it already has for
// them. A "Photo" text travels as a URL content object when the request asks for photos.
class XMLPropertyObjectModel : public XMLObjectModel {
 public:
  explicit XMLPropertyObjectModel(TObjectModel* model) : XMLObjectModel(model) {}

  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;

  static const CString& holderName();

 private:
  TPropertyObjectModel* object() const;
  void writeField(TXMLExportManager* context, TExportBuffer* buffer, const CString& field);
};
