// The version readers: listing the books a document offers, the selection, and reading objects by type and id on first use.
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "Collections/TLockedArray.h"
#include "Data/Exchange/ExchangeTexts.h"
#include "Data/Exchange/Xml/TDeepStack.h"
#include "Data/Exchange/Xml/XMLObjectModel.h"
#include "Data/Exchange/Xml/XMLPureObjects/XMLBookAvailableDescription.h"
#include "Data/Exchange/Xml/XMLPureObjects/XMLFileDescriptionObject.h"
#include "Data/Exchange/Xml/XMLPureObjects/XMLPureObject.h"
#include "Data/Exchange/Xml/XmlImport/TXMLImportManager.h"
#include "Data/Exchange/Xml/XmlImport/TXMLImportUtils.h"
#include "Data/Models/TManager.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TObjectModel.h"
#include "Os/UserInterface/TProgressHelper.h"
#include "Os/Utils/TErr.h"
#include "Platform/Win32/CRuntime.h"

namespace {

// A decimal integer as "%d" reads it: leading blanks, a sign, digits; false without digits.
bool readInt(const CString& text, int& value) { return tomelo::CScan(text, "%d", &value) == 1; }

// Also gives an id its canonical text, so ids can be compared as strings: 7 gives "7", which does
// not equal "07".
CString decimal(int value) {
  CString text;
  text.Format("%d", value);
  return text;
}

// The two parts of a reference text "[type;id]"; false for any other number of parts.
bool splitReference(const CString& text, CString& type, int& id) {
  // With "[A;12]" the parts are "A" and "12", so type becomes "A" and id 12. "[A]" has one part
  // and "[A;1;2]" has three, and both are refused. The type is already written when the id turns
  // out not to be a number, so callers must look at the result first.
  TStringArray parts;
  TVersion10XMLImport::parseReferenceList(text, &parts);
  if (parts.GetSize() != 2) return false;
  type = TrimExchangeText(parts.getAt(0));
  return readInt(parts.getAt(1), id);
}

}  // namespace

// Only the first bag of a type and the first object of an id count, as a walk in document
// order would find them; a lookup costs the same whatever the size of the bag.
struct TVersion10XMLImport::ElementIndex {
  // First key is the type of the bag, second the id of the object in it. The index holds a
  // reference on each element it lists.
  std::map<std::string, std::unordered_map<int, CComPtr<IXMLElement>>> bags;
};

// The owner may be null. The reader then uses its own folder member as temp folder, has no
// progress helper and skips the global progress. It owns the utils, not the manager.
TXMLVersionImport::TXMLVersionImport(TXMLImportManager* owner) : utils(new TXMLImportUtils), manager(owner) {}

TXMLVersionImport::~TXMLVersionImport() { delete utils; }

CString TXMLVersionImport::getTempFolder() { return manager ? manager->getTempFolder() : folder; }

TProgressHelper* TXMLVersionImport::getProgressHelper() { return manager ? manager->getProgressHelper() : nullptr; }

void TXMLVersionImport::notifyGlobalProgress() {
  if (manager) manager->notifyGlobalProgress();
}

TVersion10XMLImport::TVersion10XMLImport(TXMLImportManager* owner)
    : TXMLVersionImport(owner), importList(new TPtrArray), elementIndex(std::make_unique<ElementIndex>()) {}

// Gives back what the reader holds: the indexed elements, the objects element, the reference
// copies made by select, and the one reference per registered model that readModelObject took. A
// model that nobody else holds ends here.
TVersion10XMLImport::~TVersion10XMLImport() {
  elementIndex.reset();
  if (objectsElement) objectsElement->Release();
  for (int i = 0; i < importList->GetSize(); ++i) delete static_cast<TImportReference*>(importList->getAt(i));
  delete importList;
  std::unique_ptr<TPtrIterator> tables(registry.createValueIterator());
  while (tables && tables->hasMoreElements()) {
    // The registry maps a type to a table of its own, which maps ids to models, so the models are
    // released before their table is deleted.
    auto* ids = static_cast<TPtrToPtrHashTable*>(tables->nextElement());
    std::unique_ptr<TPtrIterator> models(ids->createValueIterator());
    while (models && models->hasMoreElements()) static_cast<TObjectModel*>(models->nextElement())->release();
    delete ids;
  }
  registry.RemoveAll();
}

// The first element found is kept, with its reference, for the life of the reader. Later calls
// answer true without looking at root, so one reader serves one document.
bool TVersion10XMLImport::findObjectsElement(IXMLElement* root) {
  if (objectsElement) return true;
  return utils->findChildElement(root, "PL_OBJECTS", &objectsElement);
}

// Must come before any book is described or selected: it sets the request that select reads and
// zeroes the counts that the progress is computed from.
bool TVersion10XMLImport::beginImport(TImportData* job) {
  if (!job || !job->importedObjects) return false;
  request = job;
  totalObjects = describedBooks = selectedBooks = objectsRead = 0;
  return true;
}

void TVersion10XMLImport::objectRead() {
  if (request && request->callback) request->callback(0, 0, 0, nullptr, 0, request->userData);
  TProgressHelper* progress = getProgressHelper();
  // The total and the selected count are divisors, and so is the share made from the described
  // count, so a zero in any of them skips the progress report.
  if (progress && selectedBooks && describedBooks && totalObjects) {
    const double share = double(describedBooks) / double(selectedBooks);
    progress->setCurrentPercentageForPhase(2, float(double(objectsRead) / double(totalObjects) / share));
    notifyGlobalProgress();
  }
  // Raised after the report, so the first object read reports a share of 0.
  ++objectsRead;
}

// Splits one bracket level and leaves inner groups whole: "[A;12]" gives "A" and "12",
// "[[A;1][B;2]]" gives "[A;1]" and "[B;2]". Parts are added to what the list already holds. Text
// that does not start with "[" adds nothing.
void TVersion10XMLImport::parseReferenceList(CString text, TStringArray* parts) {
  if (!parts) return;
  text = TrimExchangeText(text);
  if (text.IsEmpty() || text[0] != '[') return;
  const int last = text.ReverseFind(']');
  // The outer brackets are cut off: in "[A;12]" the last "]" is at 5, so 4 characters from
  // position 1 remain, "A;12". Whatever follows the last "]" is dropped, and without a "]" the
  // content is empty.
  CString content = last > 0 ? TrimExchangeText(text.Mid(1, last - 1)) : CString();
  while (!content.IsEmpty()) {
    if (content[0] != '[') {
      const int semicolon = content.Find(';');
      if (semicolon < 0) {
        // The last plain part has no semicolon behind it. After a closing semicolon, as in "[A;]",
        // the content is already empty and the loop ends, so no empty part is added for it.
        parts->add(TrimExchangeText(content));
        break;
      }
      parts->add(TrimExchangeText(content.Left(semicolon)));
      content = TrimExchangeText(content.Mid(semicolon + 1));
      continue;
    }
    // Counts brackets to find the "]" that closes the group at the front. When none does, end
    // keeps its starting value and the whole rest becomes one part.
    int depth = 0, end = content.GetLength() - 1;
    for (int i = 0; i < content.GetLength(); ++i) {
      if (content[i] == '[') ++depth;
      else if (content[i] == ']' && --depth == 0) {
        end = i;
        break;
      }
    }
    parts->add(TrimExchangeText(content.Left(end + 1)));
    content = TrimExchangeText(content.Mid(end + 1));
  }
}

// The bag of a type is indexed on the first request for that type, and later requests go straight
// to the map. The element is handed out with a reference of its own, which the caller must
// release.
bool TVersion10XMLImport::findObjectElement(const CString& type, int id, IXMLElement** element) {
  if (!element) return false;
  *element = nullptr;
  // Leaves before the index is touched: otherwise a request made too early would record the type
  // as having no objects.
  if (!objectsElement) return false;
  const std::string key(type);
  auto bag = elementIndex->bags.find(key);
  if (bag == elementIndex->bags.end()) {
    // The entry is made before the search, so a type without a bag stays recorded as empty and the
    // document is not walked again for it.
    bag = elementIndex->bags.emplace(key, std::unordered_map<int, CComPtr<IXMLElement>>()).first;
    for (CComPtr<IXMLElement>& candidate : TXMLImportUtils::children(objectsElement)) {
      CString bagType;
      if (TXMLImportUtils::tagName(candidate) != "PL_OBJECT_BAG" ||
          !TXMLImportUtils::attributeText(candidate, "TYPE", bagType) || bagType != type)
        continue;
      for (CComPtr<IXMLElement>& object : TXMLImportUtils::children(candidate)) {
        CString idText;
        int objectId = 0;
        if (TXMLImportUtils::tagName(object) != "PL_OBJECT" || !TXMLImportUtils::attributeText(object, "ID", idText) ||
            !readInt(idText, objectId))
          continue;
        // An emplace leaves an existing entry alone, which is what makes the first object of a
        // repeated id win.
        bag->second.emplace(objectId, object);
      }
      break;
    }
  }
  const auto found = bag->second.find(id);
  if (found == bag->second.end()) return false;
  *element = found->second;
  (*element)->AddRef();
  return true;
}

// Entry point for references between objects. A serializer gets this reader in readAttributes and
// can ask it for further objects, so reads nest as deep as the chain of references, hence the run
// through TDeepStack.
TObjectModel* TVersion10XMLImport::getModelObject(CString type, CString idText) {
  TObjectModel* model = nullptr;
  TDeepStack::run([&] { model = readModelObject(type, idText); });
  return model;
}

// Gives the registered model, or finds the element, picks or makes a model, registers it and fills
// it. The caller gets no reference of its own: the registry's lasts as long as this reader. Null
// means that the id is no number, or that the object could not be found or made.
TObjectModel* TVersion10XMLImport::readModelObject(const CString& type, const CString& idText) {
  int id = 0;
  if (!readInt(idText, id)) return nullptr;
  void* found = nullptr;
  auto* ids = registry.lookup(type, found) ? static_cast<TPtrToPtrHashTable*>(found) : nullptr;
  void* known = nullptr;
  // Looked up before the check for stack room, so a reference to an object already met still
  // resolves at the depth limit.
  if (ids && ids->lookup(reinterpret_cast<void*>(intptr_t(id)), known) && known) return static_cast<TObjectModel*>(known);
  if (!TDeepStack::hasRoom()) {
    TL_TRACE(TErr::D_LOG | TErr::D_OUT, TErr::G_WAR, TErr::NO_ID,
             "The chain of references is too deep: the object of ID [%1,%2] is left unresolved", (LPCSTR)type,
             (LPCSTR)idText);
    return nullptr;
  }
  CComPtr<IXMLElement> element;
  if (!findObjectElement(type, id, &element)) {
    TL_TRACE(TErr::D_LOG | TErr::D_OUT, TErr::G_WAR, TErr::NO_ID, "The object of ID [%1,%2] wasn't found in the file",
             (LPCSTR)type, (LPCSTR)idText);
    return nullptr;
  }
  // A type no serializer reads would leave an empty model behind: nothing is made for it.
  if (!TXMLUtils::hasSerializerFor(type)) return nullptr;
  TObjectModel* model = nullptr;
  // A selected book may name an existing model to read into. Without a target model the search
  // still ends at the first match, and a new model is made below.
  if (request && request->selection) {
    for (int i = 0; i < request->selection->GetSize(); ++i) {
      auto* description = static_cast<TImportWizardData*>(request->selection->getAt(i));
      CString selectedType;
      int selectedId = 0;
      if (!description || !splitReference(description->reference, selectedType, selectedId)) continue;
      // The id is compared as text, so idText must be in plain decimal form, as
      // importSelectedBooks passes it.
      if (selectedType != type || decimal(selectedId) != idText) continue;
      model = description->targetModel;
      break;
    }
  }
  bool made = false;
  if (!model) {
    TManager* typeManager = TMetaManager::getMgrFromModelName(type);
    model = typeManager ? typeManager->createModel(false) : nullptr;
    // Remembers who supplied the model: on failure a model made here is released, while a target
    // model from the selection belongs to the request and is left alone.
    made = model != nullptr;
  }
  if (!model) return nullptr;
  std::unique_ptr<XMLObjectModel> serializer(utils->createXMLModel(model));
  if (!serializer) {
    if (made) model->release();
    return nullptr;
  }
  // Made only now, when a model and its serializer exist, so a failed read leaves no empty table
  // in the registry.
  if (!ids) {
    ids = new TPtrToPtrHashTable;
    // Never grown by the table itself: made for the objects of a whole library.
    ids->InitHashTable(16381);
    registry.put(type, ids);
  }
  // The registry's reference goes with the reader; a model made here keeps the one its making
  // gave, as the library's objects keep theirs.
  model->addRef();
  // The id itself is stored as the pointer value of the key. The model must be registered before
  // its attributes are read: if A refers to B and B back to A, the inner request finds A here,
  // still partly filled, instead of reading it again without end.
  ids->put(reinterpret_cast<void*>(intptr_t(id)), model);
  serializer->readAttributes(this, element);
  return model;
}

// Unlike models, these objects are not registered: each call reads the element anew and returns a
// new object that the caller must delete. Null when the id is no number, the element is missing or
// the type cannot be made.
XMLPureObject* TVersion10XMLImport::getPureObject(CString type, CString idText) {
  int id = 0;
  if (!readInt(idText, id)) return nullptr;
  CComPtr<IXMLElement> element;
  if (!findObjectElement(type, id, &element)) {
    TL_TRACE(TErr::D_LOG | TErr::D_OUT, TErr::G_WAR, TErr::NO_ID, "The object of ID [%1,%2] wasn't found in the file",
             (LPCSTR)type, (LPCSTR)idText);
    return nullptr;
  }
  XMLPureObject* object = utils->createXMLObject(type);
  if (object) object->readAttributes(this, element);
  return object;
}

// Puts a described book on the import list when the request selects it. A missing or empty
// selection takes every book. The request must be set.
void TVersion10XMLImport::select(const TImportReference& reference) {
  bool take = !request->selection || request->selection->GetSize() == 0;
  // Testing take first also keeps the loop from touching a null selection, since take is already
  // true in that case.
  for (int i = 0; !take && i < request->selection->GetSize(); ++i) {
    auto* description = static_cast<TImportWizardData*>(request->selection->getAt(i));
    CString type;
    int id = 0;
    take = description && splitReference(description->reference, type, id) && type == reference.type &&
           id == reference.id;
  }
  // The list gets a copy of its own, deleted by the destructor, because the callers pass a local.
  if (take) importList->add(new TImportReference(reference));
}

// One walk for two uses: with listing it builds a wizard entry per described book, without it
// passes each readable reference to select.
void TVersion10XMLImport::readFileProperties(IXMLElement* properties, bool listing) {
  for (CComPtr<IXMLElement>& available : TXMLImportUtils::children(properties)) {
    if (TXMLImportUtils::tagName(available) != "PL_OBJECTS_AVAILABLE") continue;
    for (CComPtr<IXMLElement>& described : TXMLImportUtils::children(available)) {
      if (TXMLImportUtils::tagName(described) != "PL_DESCR") continue;
      // Counted before any filtering, so the progress knows how many books the document describes,
      // not how many are taken.
      ++describedBooks;
      CString encoded, reference;
      // The attribute is the Base64 form of a reference such as "[A;12]". Without it the reference
      // stays empty: an import skips the book, a listing still shows it.
      if (TXMLImportUtils::attributeText(described, "REF", encoded)) TXMLUtils::decodeBase64(encoded, &reference);
      if (!listing) {
        TImportReference wanted;
        if (request && splitReference(reference, wanted.type, wanted.id)) select(wanted);
        continue;
      }
      auto* description = new TImportWizardData;
      description->selected = true;
      description->reference = reference;
      CString props, decoded;
      // The decoded text is a row of groups of key and value, for example "[BOOK_PAGE_COUNT;120]",
      // which sets the page count to "120". Title and author are encoded a second time inside
      // their group; Base64 has no brackets or semicolons, so such characters in a title cannot
      // disturb the split.
      if (TXMLImportUtils::attributeText(described, "STR_PROPS", props) && TXMLUtils::decodeBase64(props, &decoded)) {
        TBracketTokenizer groups(decoded);
        while (groups.hasMoreTokens()) {
          TStringArray parts;
          parseReferenceList(groups.nextToken(), &parts);
          // A group without exactly a key and a value is passed over, and the other groups still
          // count.
          if (parts.GetSize() != 2) continue;
          const CString key = parts.getAt(0), value = parts.getAt(1);
          CString text;
          int number = 0;
          if (key == "BOOK_TITLE" && TXMLUtils::decodeBase64(value, &text)) description->title = TrimExchangeText(text);
          else if (key == "BOOK_AUTHOR_NAME" && TXMLUtils::decodeBase64(value, &text))
            description->authorName = TrimExchangeText(text);
          else if (key == "BOOK_PAGE_COUNT" && readInt(value, number)) description->pageCount = decimal(number);
          else if (key == "BOOK_STYLE" && readInt(value, number)) description->bookStyle = number;
        }
      }
      // The entry goes over to the list; with no list to take it, it is deleted here.
      if (wizardList) wizardList->add(description);
      else delete description;
    }
  }
}

// Fills the list with the books on offer without reading any model. False means that the document
// has no objects element or, where the description object is needed, that it could not be read.
bool TVersion10XMLImport::listBooks(IXMLElement* root, TPtrArray* list, bool fileProperties) {
  wizardList = list;
  if (!findObjectsElement(root)) return false;
  CComPtr<IXMLElement> properties;
  // When the properties element is there it alone decides: the description object is not
  // consulted, even if no book was found in it.
  if (fileProperties && utils->findChildElement(root, "PL_FILE_PROPERTIES", &properties)) {
    readFileProperties(properties, true);
    return true;
  }
  // The file description object lists the books of every document this program writes.
  std::unique_ptr<XMLFileDescriptionObject> description(fileDescription());
  if (!description) return false;
  TPtrArray* offered = description->getObjects();
  for (int i = 0; i < offered->GetSize(); ++i) {
    auto* object = static_cast<XMLPureObject*>(offered->getAt(i));
    ++describedBooks;
    auto* entry = new TImportWizardData;
    entry->selected = true;
    if (object->isKindOf("XMLObjectAvailableDescription"))
      entry->reference = static_cast<XMLObjectAvailableDescription*>(object)->objectRef;
    // Title, author, page count and style exist only on this exact class. Another kind of
    // available object is listed with just its reference.
    if (object->getClassName() == "XMLBookAvailableDescription") {
      auto* book = static_cast<XMLBookAvailableDescription*>(object);
      entry->title = book->title;
      entry->authorName = book->authorName;
      entry->pageCount = decimal(book->pageCount);
      entry->bookStyle = book->style;
    }
    if (wizardList) wizardList->add(entry);
    else delete entry;
  }
  return true;
}

// The description is stored as an ordinary object with the fixed id 1. The class is checked before
// the static cast, and an object of another class is deleted on return. The caller owns the
// result.
XMLFileDescriptionObject* TVersion10XMLImport::fileDescription() {
  std::unique_ptr<XMLPureObject> object(getPureObject("XMLFileDescriptionObject", "1"));
  if (!object || object->getClassName() != "XMLFileDescriptionObject") return nullptr;
  return static_cast<XMLFileDescriptionObject*>(object.release());
}

// Collects the wanted references first, then reads them. The result tells whether the import could
// start, not whether a book was read: with no description at all the list is empty and the answer
// is still true.
bool TVersion10XMLImport::importWith(IXMLElement* root, TImportData* job, bool fileProperties) {
  if (!beginImport(job)) return false;
  if (!findObjectsElement(root)) return false;
  CComPtr<IXMLElement> properties;
  if (fileProperties && utils->findChildElement(root, "PL_FILE_PROPERTIES", &properties)) {
    readFileProperties(properties, false);
  } else if (std::unique_ptr<XMLFileDescriptionObject> description{fileDescription()}) {
    TPtrArray* offered = description->getObjects();
    for (int i = 0; i < offered->GetSize(); ++i) {
      auto* object = static_cast<XMLPureObject*>(offered->getAt(i));
      ++describedBooks;
      TImportReference wanted;
      if (object->isKindOf("XMLObjectAvailableDescription") &&
          splitReference(static_cast<XMLObjectAvailableDescription*>(object)->objectRef, wanted.type, wanted.id))
        select(wanted);
    }
  }
  importSelectedBooks();
  return true;
}

// Expects the request, the objects element and the import list to be set, as importWith does.
void TVersion10XMLImport::importSelectedBooks() {
  if (request->callback) {
    const CString text = tlshare::exchangeText(IDS_IMPORT_READ_BOOKS);
    request->callback(1, 0, 0, text, 0, request->userData);
  }
  // The counts must be ready before the first object is read, because objectRead divides by them
  // while the reading runs.
  selectedBooks = importList->GetSize();
  objectsRead = 0;
  totalObjects = 0;
  for (CComPtr<IXMLElement>& bag : TXMLImportUtils::children(objectsElement))
    if (TXMLImportUtils::tagName(bag) == "PL_OBJECT_BAG") totalObjects += int(TXMLImportUtils::children(bag).size());
  for (int i = 0; i < importList->GetSize(); ++i) {
    auto* reference = static_cast<TImportReference*>(importList->getAt(i));
    // A book that cannot be read is left out and the next one is tried. Objects it refers to are
    // read along the way but are not added to the result here.
    if (TObjectModel* model = getModelObject(reference->type, decimal(reference->id)))
      request->importedObjects->add(model);
  }
}

// The two versions differ only in the last argument: version 10 looks for the file properties
// first and falls back on the description object, version 11 goes straight to the description
// object.
bool TVersion10XMLImport::import(IXMLElement* root, TImportData* job) { return importWith(root, job, true); }
bool TVersion10XMLImport::getBooksInfo(IXMLElement* root, TPtrArray* list) { return listBooks(root, list, true); }
bool TVersion11XMLImport::import(IXMLElement* root, TImportData* job) { return importWith(root, job, false); }
bool TVersion11XMLImport::getBooksInfo(IXMLElement* root, TPtrArray* list) { return listBooks(root, list, false); }
