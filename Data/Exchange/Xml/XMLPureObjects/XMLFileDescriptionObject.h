// XMLFileDescriptionObject: the document's list of what it offers, one description per exported book.
#pragma once
#include "Data/Exchange/Xml/XMLPureObjects/XMLPureObject.h"

class TPtrArray;

class XMLFileDescriptionObject : public XMLPureObject {
 public:
  XMLFileDescriptionObject();
  ~XMLFileDescriptionObject() override;
  XMLFileDescriptionObject(const XMLFileDescriptionObject&) = delete;
  XMLFileDescriptionObject& operator=(const XMLFileDescriptionObject&) = delete;

  // The listed pure objects, owned by the description.
  TPtrArray* getObjects() { return objects; }
  void addObject(XMLPureObject* object);

  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;
  CString getClassName() override;
  bool isKindOf(const CString& className) override;

 private:
  TPtrArray* objects;
};
