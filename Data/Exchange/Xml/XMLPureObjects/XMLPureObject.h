// XMLPureObject: the base of the document's objects that stand for no model (descriptions, URL contents, branding).
#pragma once
#include "Platform/Mfc/CString.h"
#include "Platform/Mfc/Object.h"

class TVersion10XMLImport;
class TXMLExportManager;
struct IXMLElement;

// Written anew, with a fresh id, each time a serializer writes one; read anew on every
// request and owned by whoever asked for it.
class XMLPureObject : public CObject {
 public:
  ~XMLPureObject() override = default;
  // The type of its objects in the document.
  virtual CString getClassName() = 0;
  // The id given to the object, 0 when it could not be written.
  virtual int writeObject(TXMLExportManager* context) = 0;
  virtual void readAttributes(TVersion10XMLImport* context, IXMLElement* element) = 0;
};
