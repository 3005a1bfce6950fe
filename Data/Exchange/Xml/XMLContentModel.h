// XMLContentModel: the serializer of contents: URL, MIME type, the pages that show it and the tree of contents it belongs to.
#pragma once
#include "Data/Exchange/Xml/XMLDispatchNodeRefModel.h"

class XMLContentModel : public XMLDispatchNodeRefModel {
 public:
  explicit XMLContentModel(TObjectModel* model) : XMLDispatchNodeRefModel(model) {}

  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;
  // The reader of the other document version: the URL is taken as it stands.
  void readFields11(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;
  // Whether the content is a file of this computer, which always travels with its sub contents.
  static bool isLocal(const CString& url);
  static const CString& holderName();

 private:
  void read(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder, bool internalForm);
};
