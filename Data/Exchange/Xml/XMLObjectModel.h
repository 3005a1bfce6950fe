// XMLObjectModel: the base of every model serializer: the object element with its id and bag, and the "Properties" attribute.
#pragma once
#include "Platform/Mfc/CString.h"
#include "Platform/Mfc/Object.h"

class TExportBuffer;
class TObjectModel;
class TVersion10XMLImport;
class TXMLExportManager;
struct IXMLElement;

// Bound to one model (neither owned nor counted), used for one write or one read. A class of
// the family writes its own level's attributes, then calls its base; on import each attribute
// goes to the level whose holder name equals its HOLDER.
class XMLObjectModel : public CObject {
 public:
  explicit XMLObjectModel(TObjectModel* model) : model(model) {}
  ~XMLObjectModel() override = default;

  // The id of the model's object in the document; 0 when it could not be written. Each
  // persistent object is written once per export: its id is recorded before its attributes,
  // so a reference back to it from inside them gets the same id.
  virtual int writeObject(TXMLExportManager* context);
  virtual bool writeFields(TXMLExportManager* context, TExportBuffer* buffer);
  // Reports one object read, then hands every PL_ATTRIBUTE child to readFields10.
  virtual void readAttributes(TVersion10XMLImport* context, IXMLElement* element);
  // The field readers of the two document versions; no reader of this library calls the 1.1 ones.
  virtual void readFields11(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder);
  virtual void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder);

  TObjectModel* getModel() const { return model; }
  static const CString& holderName();

  // The attribute's opening and closing tags at level 1.
  static void openAttribute(TExportBuffer* buffer, const CString& name, const CString& holder);
  static void closeAttribute(TExportBuffer* buffer);

 protected:
  TObjectModel* model;
};
