// XMLObjectModel: the base of every model serializer: the object element with its id and bag, and the "Properties" attribute.
#pragma once
#include <functional>

#include "Platform/Mfc/CString.h"
#include "Platform/Mfc/Object.h"

class TExportBuffer;
struct TExportData;
class TModelIterator;
class TObjectModel;
class TStringArray;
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

  // The export's options; the defaults of a request when the export has none.
  static const TExportData& optionsOf(TXMLExportManager* context);

  // The value forms of the model serializers: each attribute holds value lines "[...]" at level 2.
  static void writeValue(TExportBuffer* buffer, const char* name, const CString& holder, const CString& items);
  static void writeInt(TExportBuffer* buffer, const char* name, const CString& holder, int value);
  static void writeText(TExportBuffer* buffer, const char* name, const CString& holder, const CString& text);
  // "[model name;id]", the model written through its own serializer first when it has no id yet.
  static CString referenceTo(TXMLExportManager* context, TObjectModel* referenced);
  // Takes over the reference that a getter's result carries; a null model writes nothing.
  static void writeReference(TXMLExportManager* context, TExportBuffer* buffer, const char* name,
                             const CString& holder, TObjectModel* referenced);
  // One line per element; nothing without a first element. The attribute is opened once there is
  // one, so elements that skip answers true for may leave it without a line. Deletes the iterator.
  static void writeReferences(TXMLExportManager* context, TExportBuffer* buffer, const char* name,
                              const CString& holder, TModelIterator* elements,
                              const std::function<bool(TObjectModel*)>& skip = nullptr);

  // The items of the attribute's value; false when its text cannot be had.
  static bool readItems(TVersion10XMLImport* context, IXMLElement* attribute, TStringArray& items);
  // Exactly one item, Base64-decoded.
  static bool readText(TVersion10XMLImport* context, IXMLElement* attribute, CString& text);
  // Exactly one item, taken by its leading decimal value (0 when it has none).
  static bool readLeadingInt(TVersion10XMLImport* context, IXMLElement* attribute, int& value);
  // Exactly one item that reads as "%d".
  static bool readScannedInt(TVersion10XMLImport* context, IXMLElement* attribute, int& value);
  static int leadingDecimal(const CString& item);
  // The model of a two-item reference when it resolves to a model of that kind: an archive is
  // outside input, and a model of another kind would be taken for what it is not.
  static TObjectModel* resolve(TVersion10XMLImport* context, TStringArray& items, const char* kind);
  static TObjectModel* readReference(TVersion10XMLImport* context, IXMLElement* attribute, const char* kind);
  // Each group of the text that resolves to a model of that kind, in document order.
  static void readReferences(TVersion10XMLImport* context, IXMLElement* attribute, const char* kind,
                             const std::function<void(TObjectModel*)>& add);

 protected:
  TObjectModel* model;
};
