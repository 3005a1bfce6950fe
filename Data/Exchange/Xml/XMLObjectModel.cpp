// XMLObjectModel: writing one object into its bag with its id, the "Properties" attribute, and the walk over an object's attributes.
#include "Data/Exchange/Xml/XMLObjectModel.h"

#include <algorithm>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "Collections/TIterator.h"
#include "Collections/TLockedArray.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/TDeepStack.h"
#include "Data/Exchange/Xml/TXMLUtils.h"
#include "Data/Exchange/Xml/XmlExport/TXMLExportManager.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Exchange/Xml/XmlImport/TXMLImportUtils.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Os/UserInterface/TProgressHelper.h"
#include "Os/Utils/TErr.h"
#include "Platform/Mfc/CFile.h"
#include "Platform/Mfc/Exceptions.h"
#include "Platform/Win32/CRuntime.h"

// Writes a model as a numbered object and reads its attributes back. On export, writeObject gives
// the model an id and calls writeFields, whose references call writeObject for other models, so
// the whole graph is written depth first. The ids kept in the export context make sure that shared
// and mutually linked objects are not written again. On import, readAttributes hands attributes to
// readFields10, where each class takes those under its own holder name and passes the others to
// its base. The write and read helpers share one format, items in square brackets separated by
// semicolons.
const CString& XMLObjectModel::holderName() {
  static const CString name(T_OBJECT_MODEL_NAME);
  return name;
}

void XMLObjectModel::openAttribute(TExportBuffer* buffer, const CString& name, const CString& holder) {
  // Name and holder go into the markup without escaping, so callers must pass plain identifiers.
  buffer->appendLine("<PL_ATTRIBUTE NAME=\"" + name + "\" HOLDER=\"" + holder + "\">", 1);
}

void XMLObjectModel::closeAttribute(TExportBuffer* buffer) {
  buffer->appendLine("</PL_ATTRIBUTE>", 1);
  buffer->appendNewLine();
}

namespace {

// The share of the request model that its pages have reached.
void reportPage(TXMLExportManager* context, TObjectModel* model) {
  // Other kinds of object leave both the progress and the page number alone.
  if (!model->isKindOf(T_PAGE_MODEL_NAME)) return;
  // The page count is kept in the context, so the book is asked again only while the count is 0.
  // getBookPtr hands over a reference that must be released.
  if (context->bookPageCount == 0) {
    TBookModel* book = nullptr;
    static_cast<TPageModel*>(model)->getBookPtr(&book);
    if (book) {
      context->bookPageCount = book->getPageCount();
      book->release();
    }
  }
  if (context->bookPageCount && context->modelCount) {
    // The models before this one are done; this one is as far as its pages. (Scaling the page share by the
    // model's number instead sent the figure back to 0 at the start of every model after the first.)
    const float pages = std::min(1.0f, float(context->pageNumber) / float(context->bookPageCount));
    // With model 2 of 4 and page 50 of 100 the share is (1 + 0.5) / 4 = 0.375. The cap of 1 above
    // keeps a model from reaching into the next one's share.
    context->getProgressHelper()->setCurrentPercentageForPhase(
        1, (float(context->modelNumber - 1) + pages) / float(context->modelCount));
    context->reportProgress();
  }
  // Counted even if nothing was reported, so the number stays in step with the pages written.
  ++context->pageNumber;
}

}  // namespace

// Returns the object's id, or 0 if it could not be written; callers put that 0 into the reference
// and carry on.
int XMLObjectModel::writeObject(TXMLExportManager* context) {
  // References nest as deep as the graph does, so the outermost call restarts itself on the deep
  // stack; the nested calls find it active and go straight on.
  if (!TDeepStack::isActive()) {
    int id = 0;
    TDeepStack::run([&] { id = XMLObjectModel::writeObject(context); });
    return id;
  }
  bool recorded = false;
  try {
    context->reportObjectWritten();
    TDBObject* object = model->getDBObject();
    // Also true for an object that is still being written further up the chain, which is how
    // cycles end. It comes before the depth test, so a known object can be referenced at any
    // depth.
    if (int known = context->getObjectId(object)) return known;
    if (!TDeepStack::hasRoom()) {
      TL_TRACE(TErr::D_LOG | TErr::D_OUT, TErr::G_WAR, TErr::NO_ID,
               "The chain of references is too deep: an object of type [%1] is left out", (LPCSTR)model->getModelName());
      context->recordObjectFailure();
      // No id has been recorded yet, so a shorter chain of references met later can still write
      // this object.
      return 0;
    }
    reportPage(context, model);
    CFile* bag = context->getBagFile(model);
    const int id = context->nextObjectId(model);
    // Must come before writeFields: a container writes its parent and the parent its containers,
    // and without the recorded id the two would call each other without end.
    context->setObjectId(object, id);
    recorded = true;
    if (!bag) {
      context->recordObjectFailure();
      return 0;
    }
    // Each object fills a buffer of its own, flushed when it is complete. Objects written from
    // within writeFields therefore reach their bags first and never land in the middle of this
    // one.
    TExportBuffer buffer;
    CString open;
    open.Format("<PL_OBJECT ID=\"%d\">", id);
    buffer.appendLine(open, 0);
    const bool written = writeFields(context, &buffer);
    buffer.appendLine("</PL_OBJECT>", 0);
    buffer.appendNewLine();
    buffer.flush(bag, false);
    return written ? id : 0;
  } catch (CException* e) {
    char text[256] = {};
    e->GetErrorMessage(text, sizeof text);
    // An MFC exception caught by pointer has to be deleted by its catcher. It stops here, so one
    // failed object does not end the export of those that refer to it.
    e->Delete();
    if (recorded) context->recordObjectFailure();
    return 0;
  }
}

// Last level of the writeFields chain: it writes the named property objects, and without names it
// writes no attribute at all.
bool XMLObjectModel::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  std::unique_ptr<TStringIterator> names(model->getPropertyNames());
  if (!names || !names->hasMoreElements()) return true;
  openAttribute(buffer, "Properties", holderName());
  while (names->hasMoreElements()) {
    const CString name = names->nextElement();
    // A book's read protection stays in the library it was set in: an exported book never carries its password, not
    // even hashed, nor a protection no one could open.
    if (name == TContextModel::kSecurityProperties) continue;
    TModelPtr<TPropertyObjectModel> property;
    property.Attach(model->getProperty(name));
    if (!property) continue;
    // The serializer is made to suit the property's type. Its writeObject stores the property as
    // an object of its own, and just the id comes back.
    std::unique_ptr<XMLObjectModel> serializer(context->getXMLUtils()->createXMLModel(property));
    const int id = serializer ? serializer->writeObject(context) : 0;
    CString encoded;
    TXMLUtils::encodeBase64(name, &encoded);
    CString line;
    // One group per property: encoded name, type, id. A property that could not be written still
    // gets its group, with id 0.
    line.Format("[%s;%s;%d]", (LPCSTR)encoded, (LPCSTR)property->getModelName(), id);
    buffer->appendLine(line, 2);
  }
  closeAttribute(buffer);
  return true;
}

// The call to readFields10 is virtual, so an attribute starts at the most derived class and climbs
// until a holder name matches.
void XMLObjectModel::readAttributes(TVersion10XMLImport* context, IXMLElement* element) {
  context->objectRead();
  TXMLImportUtils::forEachAttribute(element, [&](IXMLElement* attribute, const CString& name, const CString& holder) {
    readFields10(context, attribute, name, holder);
  });
}

void XMLObjectModel::readFields11(TVersion10XMLImport*, IXMLElement*, CString, CString) {}

void XMLObjectModel::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) {
  // End of the climb: an attribute whose holder no class has claimed is dropped here.
  if (holder != holderName() || name != "Properties") return;
  CString text;
  if (!context->getUtils()->getElementText(attribute, text)) return;
  TBracketTokenizer groups(text);
  while (groups.hasMoreTokens()) {
    TStringArray parts;
    TVersion10XMLImport::parseReferenceList(groups.nextToken(), &parts);
    // A malformed group is skipped by itself, and the groups after it are still read.
    if (parts.GetSize() != 3) continue;
    CString propertyName;
    if (!TXMLUtils::decodeBase64(parts.getAt(0), &propertyName)) continue;
    TObjectModel* resolved = context->getModelObject(parts.getAt(1), parts.getAt(2));
    // Only a property object can stand under a property name.
    if (!resolved || !resolved->isKindOf(T_PROPERTY_OBJECT_MODEL_NAME)) continue;
    auto* imported = static_cast<TPropertyObjectModel*>(resolved);
    TModelPtr<TPropertyObjectModel> existing;
    existing.Attach(model->getProperty(propertyName));
    // A property the model already has stays the same object and takes over the imported fields,
    // so pointers to it remain valid. The comparison avoids merging an object into itself.
    if (existing && static_cast<TPropertyObjectModel*>(existing) != imported) existing->mergeFieldsFrom(imported);
    else if (!existing) model->putProperty(propertyName, imported);
  }
}

// The items are written as they are; text that could contain brackets or semicolons has to come
// through writeText.
void XMLObjectModel::writeValue(TExportBuffer* buffer, const char* name, const CString& holder, const CString& items) {
  openAttribute(buffer, name, holder);
  buffer->appendLine("[" + items + "]", 2);
  closeAttribute(buffer);
}

void XMLObjectModel::writeInt(TExportBuffer* buffer, const char* name, const CString& holder, int value) {
  CString text;
  text.Format("%d", value);
  writeValue(buffer, name, holder, text);
}

// Base64 uses letters, digits, plus, slash and the equals sign, so the text cannot break the
// brackets, the separators or the markup.
void XMLObjectModel::writeText(TExportBuffer* buffer, const char* name, const CString& holder, const CString& text) {
  CString encoded;
  TXMLUtils::encodeBase64(text, &encoded);
  writeValue(buffer, name, holder, encoded);
}

// Asking for a reference writes the object first if it has no id yet. The pointer must not be
// null; the id is 0 if there is no serializer or the write failed.
CString XMLObjectModel::referenceTo(TXMLExportManager* context, TObjectModel* referenced) {
  std::unique_ptr<XMLObjectModel> serializer(context->getXMLUtils()->createXMLModel(referenced));
  CString text;
  text.Format("[%s;%d]", (LPCSTR)referenced->getModelName(), serializer ? serializer->writeObject(context) : 0);
  return text;
}

void XMLObjectModel::writeReference(TXMLExportManager* context, TExportBuffer* buffer, const char* name,
                                    const CString& holder, TObjectModel* referenced) {
  TModelPtr<TObjectModel> held;
  // Takes over the caller's reference, so a getter's result can be passed straight in. For null no
  // attribute is written.
  held.Attach(referenced);
  if (!held) return;
  const CString line = referenceTo(context, held);
  openAttribute(buffer, name, holder);
  buffer->appendLine(line, 2);
  closeAttribute(buffer);
}

void XMLObjectModel::writeReferences(TXMLExportManager* context, TExportBuffer* buffer, const char* name,
                                     const CString& holder, TModelIterator* elements,
                                     const std::function<bool(TObjectModel*)>& skip) {
  // The iterator belongs to this method from here on and is deleted on each way out.
  std::unique_ptr<TModelIterator> iterator(elements);
  if (!iterator || !iterator->hasMoreElements()) return;
  openAttribute(buffer, name, holder);
  while (iterator->hasMoreElements()) {
    TModelPtr<TObjectModel> element;
    element.Attach(iterator->nextElement());
    // Skipped elements are released with the pointer. If skip refuses them all, the attribute is
    // still written, but empty.
    if (!element || (skip && skip(element))) continue;
    buffer->appendLine(referenceTo(context, element), 2);
  }
  closeAttribute(buffer);
}

// False means just that the element gave no text; checking the number of items is left to the
// caller.
bool XMLObjectModel::readItems(TVersion10XMLImport* context, IXMLElement* attribute, TStringArray& items) {
  CString text;
  if (!context->getUtils()->getElementText(attribute, text)) return false;
  TVersion10XMLImport::parseReferenceList(text, &items);
  return true;
}

bool XMLObjectModel::readText(TVersion10XMLImport* context, IXMLElement* attribute, CString& text) {
  TStringArray items;
  if (!readItems(context, attribute, items) || items.GetSize() != 1) return false;
  CString decoded;
  if (!TXMLUtils::decodeBase64(items.getAt(0), &decoded)) return false;
  // Assigned after the decoding has succeeded, so a failure leaves the caller's text untouched.
  text = decoded;
  return true;
}

int XMLObjectModel::leadingDecimal(const CString& item) {
  // "4294967295" becomes 0xFFFFFFFF and so -1. Text without leading digits gives 0, and a number
  // too large for 64 bits is clamped by strtoll, whose low 32 bits are then -1 for a positive one.
  const long long value = std::strtoll(item, nullptr, 10);
  // Written with "%d": anything wider keeps its low 32 bits, as the 32-bit fields do.
  return int(uint32_t(uint64_t(value)));
}

// Succeeds for a single item even if it holds no number, the value then being 0; readScannedInt
// refuses that case.
bool XMLObjectModel::readLeadingInt(TVersion10XMLImport* context, IXMLElement* attribute, int& value) {
  TStringArray items;
  if (!readItems(context, attribute, items) || items.GetSize() != 1) return false;
  value = leadingDecimal(items.getAt(0));
  return true;
}

bool XMLObjectModel::readScannedInt(TVersion10XMLImport* context, IXMLElement* attribute, int& value) {
  TStringArray items;
  if (!readItems(context, attribute, items) || items.GetSize() != 1) return false;
  int scanned = 0;
  // Scanned into a local first, so an item that is not a number leaves the caller's value as it
  // was.
  if (tomelo::CScan(items.getAt(0), "%d", &scanned) != 1) return false;
  value = scanned;
  return true;
}

// A reference is exactly a type and an id. The kind is checked on the object found, not on the
// type named in the text, and callers rely on it for their casts.
TObjectModel* XMLObjectModel::resolve(TVersion10XMLImport* context, TStringArray& items, const char* kind) {
  if (items.GetSize() != 2) return nullptr;
  TObjectModel* resolved = context->getModelObject(items.getAt(0), items.getAt(1));
  return resolved && resolved->isKindOf(kind) ? resolved : nullptr;
}

// Null stands for missing text, a wrong number of items, an unresolved id or another kind alike.
TObjectModel* XMLObjectModel::readReference(TVersion10XMLImport* context, IXMLElement* attribute, const char* kind) {
  TStringArray items;
  if (!readItems(context, attribute, items)) return nullptr;
  return resolve(context, items, kind);
}

void XMLObjectModel::readReferences(TVersion10XMLImport* context, IXMLElement* attribute, const char* kind,
                                    const std::function<void(TObjectModel*)>& add) {
  CString text;
  if (!context->getUtils()->getElementText(attribute, text)) return;
  TBracketTokenizer groups(text);
  while (groups.hasMoreTokens()) {
    TStringArray items;
    TVersion10XMLImport::parseReferenceList(groups.nextToken(), &items);
    // Called in the order of the text and never with null; a reference that fails is passed over
    // without ending the list.
    if (TObjectModel* element = resolve(context, items, kind)) add(element);
  }
}

// Accepts a null context. The result is a reference to the request itself or to the static
// defaults, so it must not be kept longer than the request.
const TExportData& XMLObjectModel::optionsOf(TXMLExportManager* context) {
  static const TExportData defaults;
  const TExportData* request = context ? context->getRequest() : nullptr;
  return request ? *request : defaults;
}
