// XMLFileDescriptionObject: the "ObjectsAvailable" list written with each listed object, and read back by resolving them.
#include "Data/Exchange/Xml/XMLPureObjects/XMLFileDescriptionObject.h"

#include <memory>

#include "Collections/TIterator.h"
#include "Collections/TLockedArray.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/XMLObjectModel.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Exchange/Xml/XmlImport/TXMLImportUtils.h"

namespace {
// Writes a bracketed reference for each listed object, and on import turns such references back
// into owned objects. Writing the list also writes the objects themselves, since writtenReference
// stores an object and returns the id it was given. Reading asks the import context for an object
// by class name and id and adds what it gets. The array built in the constructor serves both
// directions, and the destructor deletes its contents, so an object passed to addObject must come
// from new and have no other owner.
const CString& holder() {
  static const CString name("XMLFileDescriptionObject");
  return name;
}
}  // namespace

XMLFileDescriptionObject::XMLFileDescriptionObject() : objects(new TPtrArray) {}

XMLFileDescriptionObject::~XMLFileDescriptionObject() {
  for (int i = 0; i < objects->GetSize(); ++i) delete static_cast<XMLPureObject*>(objects->getAt(i));
  objects->RemoveAll();
  delete objects;
}

void XMLFileDescriptionObject::addObject(XMLPureObject* object) {
  if (object) objects->add(object);
}

CString XMLFileDescriptionObject::getClassName() { return holder(); }

bool XMLFileDescriptionObject::isKindOf(const CString& className) {
  return className == holder() || XMLPureObject::isKindOf(className);
}

bool XMLFileDescriptionObject::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  std::unique_ptr<TPtrIterator> listed(objects->createIterator());
  // An empty list writes no "ObjectsAvailable" attribute at all, rather than one without content.
  if (listed && listed->hasMoreElements()) {
    XMLObjectModel::openAttribute(buffer, "ObjectsAvailable", holder());
    while (listed->hasMoreElements())
      buffer->appendLine(static_cast<XMLPureObject*>(listed->nextElement())->writtenReference(context), 2);
    XMLObjectModel::closeAttribute(buffer);
  }
  listed.reset();
  buffer->appendNewLine();
  return XMLPureObject::writeFields(context, buffer);
}

void XMLFileDescriptionObject::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name,
                                            CString holderName) {
  if (holderName != holder()) return XMLPureObject::readFields10(context, attribute, name, holderName);
  if (name != "ObjectsAvailable") return;
  CString text;
  if (!context->getUtils()->getElementText(attribute, text)) return;
  TBracketTokenizer groups(text);
  while (groups.hasMoreTokens()) {
    TStringArray parts;
    TVersion10XMLImport::parseReferenceList(groups.nextToken(), &parts);
    // A usable group has exactly a class name and an id, as in [SomeClass;3]. Another shape is
    // skipped without ending the loop.
    if (parts.GetSize() != 2) continue;
    addObject(context->getPureObject(parts.getAt(0), parts.getAt(1)));
  }
}
