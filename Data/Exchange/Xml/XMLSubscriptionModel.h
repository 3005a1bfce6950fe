// XMLSubscriptionModel: the serializer of subscriptions: the page they refer to.
#pragma once
#include "Data/Exchange/Xml/XMLObjectModel.h"

class XMLSubscriptionModel : public XMLObjectModel {
 public:
  explicit XMLSubscriptionModel(TObjectModel* model) : XMLObjectModel(model) {}

  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;

  static const CString& holderName();
};
