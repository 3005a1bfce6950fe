// XMLPureObject: the base of the document's objects that stand for no model (descriptions, URL contents, branding).
#pragma once
#include "Platform/Mfc/CString.h"
#include "Platform/Mfc/Object.h"

class TExportBuffer;
class TVersion10XMLImport;
class TXMLExportManager;
struct IXMLElement;

// Written anew, with a fresh id, each time a serializer writes one; read anew on every
// request and owned by whoever asked for it. Each class writes its own attributes, then its
// base's; on import an attribute goes to the class whose holder equals its HOLDER.
class XMLPureObject : public CObject {
 public:
  XMLPureObject() = default;
  ~XMLPureObject() override = default;

  // The id given to the object, 0 when it could not be written. The id is never recorded:
  // writing the same object twice gives two objects.
  virtual int writeObject(TXMLExportManager* context);
  virtual bool writeFields(TXMLExportManager* context, TExportBuffer* buffer);
  // Reports one object read, then hands every PL_ATTRIBUTE child to readFields10.
  virtual void readAttributes(TVersion10XMLImport* context, IXMLElement* element);
  virtual void readFields11(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder);
  virtual void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder);
  // The type of its objects in the document, also the HOLDER of its own attributes.
  virtual CString getClassName();
  virtual bool isKindOf(const CString& className);

  // "[class name;id]" of the object written now; 0 as the id when it could not be written.
  CString writtenReference(TXMLExportManager* context);
};
