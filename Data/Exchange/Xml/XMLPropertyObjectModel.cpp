// XMLPropertyObjectModel: the typed fields of a property object as attributes of its object, and back.
#include "Data/Exchange/Xml/XMLPropertyObjectModel.h"

#include <memory>

#include "Collections/TIterator.h"
#include "Collections/TLockedArray.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/Xml/TXMLUtils.h"
#include "Data/Exchange/Xml/XMLPureObjects/XMLUrlContentObject.h"
#include "Data/Exchange/Xml/XmlExport/TXMLExportManager.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Exchange/Xml/XmlImport/TXMLImportUtils.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Platform/Win32/CRuntime.h"

namespace {

// Fields the receiving side keeps as it has them: written as attributes without a value.
bool isLeftOut(const CString& name, const CString& type) {
  // Turns each typed field of a property object into one attribute and back. writeField puts the
  // Base64 of the field's name on the attribute and a line "[TYPE;[value]]" inside it.
  // readFields10 undoes this in two splits, first type from value, then the value's own items, and
  // calls the setter of that type. Nested property objects and photos travel as references to
  // objects written separately, which the import context resolves. Type and name together decide
  // whether a field goes without a value.
  if (type == "LONG") return name == "Sub_Annotations_Count";
  if (type == "BOOL") return name == "TOC_Expanded" || name == "Is_Considered_As_Indexed";
  if (type == "STRING")
    return name == "BrandingLogo" || name == "BrandingLogoRedirectUrl" || name == "BrandingBanner" ||
           name == "BrandingBannerRedirectUrl" || name == "BrandingIndex" || name == "BrandingIndexRedirectUrl";
  return false;
}

// typed("INT", "5") gives "[INT;[5]]". The inner brackets keep the value a group of its own, which
// the reader splits a second time.
CString typed(const char* type, const CString& value) { return CString("[") + type + ";[" + value + "]]"; }

CString printed(const char* format, double value) { return CString(tomelo::CFormatString(format, value).c_str()); }
CString printed(const char* format, int value) { return CString(tomelo::CFormatString(format, value).c_str()); }

}  // namespace

const CString& XMLPropertyObjectModel::holderName() {
  static const CString name(T_PROPERTY_OBJECT_MODEL_NAME);
  return name;
}

TPropertyObjectModel* XMLPropertyObjectModel::object() const { return static_cast<TPropertyObjectModel*>(model); }

void XMLPropertyObjectModel::writeField(TXMLExportManager* context, TExportBuffer* buffer, const CString& field) {
  CString encodedName;
  // The reader decodes the attribute's name before using it as a field name, so both sides have to
  // keep the same encoding.
  TXMLUtils::encodeBase64(field, &encodedName);
  openAttribute(buffer, encodedName, holderName());
  TPropertyObjectModel* fields = object();
  const CString type = fields->getFieldType(field);
  CString line;
  // The empty branch leaves the line empty: the attribute is opened and closed with no value, and
  // the reader finds no type and value to set.
  if (isLeftOut(field, type)) {
  } else if (type == "SHORT") {
    short value = 0;
    fields->getShort(field, value);
    line = typed("SHORT", printed("%d", int(value)));
  } else if (type == "INT") {
    int value = 0;
    fields->getInt(field, value);
    line = typed("INT", printed("%d", value));
  } else if (type == "LONG") {
    LONG value = 0;
    fields->getLong(field, value);
    // A Win32 LONG has 32 bits, so the cast to int loses nothing and matches "%d".
    line = typed("LONG", printed("%d", int(value)));
  } else if (type == "FLOAT") {
    float value = 0;
    fields->getFloat(field, value);
    // "%f" prints six decimals: 1.5 is written as 1.500000 and 0.1234567 as 0.123457.
    line = typed("FLOAT", printed("%f", double(value)));
  } else if (type == "DOUBLE") {
    double value = 0;
    fields->getDouble(field, value);
    line = typed("DOUBLE", printed("%f", value));
  } else if (type == "BOOL") {
    bool value = false;
    fields->getBool(field, value);
    line = typed("BOOL", value ? "1" : "0");
  } else if (type == "STRING") {
    // A photo travels only as the URL content object that carries its picture into the
    // archive; without that object no value is written for it.
    CString value;
    fields->getString(field, value);
    if (field != "Photo") {
      CString encoded;
      // Base64 uses neither brackets nor semicolons, so a text holding them cannot split the value
      // line. "Hi" becomes "[STRING;[SGk=]]".
      TXMLUtils::encodeBase64(value, &encoded);
      line = typed("STRING", encoded);
    } else if (optionsOf(context).includePhotos) {
      XMLUrlContentObject photo;
      if (photo.initFromUrl(value, context)) line = "[URL_CONTENT_OBJECT;" + photo.writtenReference(context) + "]";
    }
  } else if (type == "PROPERTY_OBJECT") {
    TModelPtr<TPropertyObjectModel> nested;
    nested.Attach(fields->getPropertyObject(field));
    std::unique_ptr<XMLObjectModel> serializer(nested ? context->getXMLUtils()->createXMLModel(nested) : nullptr);
    if (serializer) {
      // The nested object is written before the line is built, because the line needs its id. An
      // id of 12 ends up as "[PROPERTY_OBJECT;[model name;12]]".
      const int id = serializer->writeObject(context);
      line = "[PROPERTY_OBJECT;[" + nested->getModelName() + ";" + printed("%d", id) + "]]";
    }
  }
  if (!line.IsEmpty()) buffer->appendLine(line, 2);
  closeAttribute(buffer);
}

bool XMLPropertyObjectModel::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  std::unique_ptr<TStringIterator> names(object()->getFieldNames());
  while (names && names->hasMoreElements()) writeField(context, buffer, names->nextElement());
  // The base comes last, after this level's fields, as in the other serializers of the family.
  return XMLObjectModel::writeFields(context, buffer);
}

void XMLPropertyObjectModel::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name,
                                          CString holder) {
  if (holder != holderName()) {
    XMLObjectModel::readFields10(context, attribute, name, holder);
    return;
  }
  CString field, text;
  if (!TXMLUtils::decodeBase64(name, &field)) return;
  if (!context->getUtils()->getElementText(attribute, text)) return;
  TStringArray group;
  TVersion10XMLImport::parseReferenceList(text, &group);
  // Two items are required, the type and the still bracketed value: "[INT;[5]]" gives "INT" and
  // "[5]". The second split then gives "5". Anything else leaves the field untouched.
  if (group.GetSize() != 2) return;
  const CString type = group.getAt(0);
  TStringArray value;
  TVersion10XMLImport::parseReferenceList(group.getAt(1), &value);
  TPropertyObjectModel* fields = object();
  if (type == "URL_CONTENT_OBJECT") {
    if (value.GetSize() != 2) return;
    std::unique_ptr<XMLPureObject> resolved(context->getPureObject(value.getAt(0), value.getAt(1)));
    // The class name is compared before the cast, since the reference in the document may name an
    // object of another class. The unique_ptr deletes the object on each way out.
    if (!resolved || resolved->getClassName() != "XMLUrlContentObject") return;
    const CString url = static_cast<XMLUrlContentObject*>(resolved.get())->importContent(context);
    // An empty URL means that no content was brought in; the field then keeps what it has.
    if (!url.IsEmpty()) fields->putString(field, url);
    return;
  }
  if (type == "PROPERTY_OBJECT") {
    if (value.GetSize() != 2) return;
    TObjectModel* nested = context->getModelObject(value.getAt(0), value.getAt(1));
    // A reference that resolves to nothing, or to a model of another kind, sets no field; the cast
    // relies on this test.
    if (nested && nested->isKindOf(T_PROPERTY_OBJECT_MODEL_NAME))
      fields->putPropertyObject(field, static_cast<TPropertyObjectModel*>(nested));
    return;
  }
  // The remaining types hold a single item. A type that matches none of the branches below sets
  // nothing.
  if (value.GetSize() != 1) return;
  const CString part = value.getAt(0);
  int number = 0;
  double real = 0;
  float single = 0;
  if (type == "SHORT" || type == "INT" || type == "LONG" || type == "BOOL") {
    // One scan into an int serves the four integral types, and the setter narrows or widens it.
    // For BOOL just 1 means true, so 0 and 2 both give false.
    if (tomelo::CScan(part, "%d", &number) != 1) return;
    if (type == "SHORT") fields->putShort(field, short(number));
    else if (type == "INT") fields->putInt(field, number);
    else if (type == "LONG") fields->putLong(field, LONG(number));
    else fields->putBool(field, number == 1);
  } else if (type == "FLOAT") {
    // "%f" stores through a float pointer and "%lf" through a double pointer, hence the two
    // variables.
    if (tomelo::CScan(part, "%f", &single) == 1) fields->putFloat(field, single);
  } else if (type == "DOUBLE") {
    if (tomelo::CScan(part, "%lf", &real) == 1) fields->putDouble(field, real);
  } else if (type == "STRING") {
    CString decoded;
    if (TXMLUtils::decodeBase64(part, &decoded)) fields->putString(field, decoded);
  }
}
