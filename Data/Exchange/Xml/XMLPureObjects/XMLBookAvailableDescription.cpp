// XMLObjectAvailableDescription and XMLBookAvailableDescription: the reference, title, author, page count and style of an offered book.
#include "Data/Exchange/Xml/XMLPureObjects/XMLBookAvailableDescription.h"

#include "Data/Exchange/Xml/XMLObjectModel.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPropertyObjectModel.h"

namespace {
// Carries the reference, title, author, page count and style of an offered book through the
// document. describe fills the fields from a book; writeFields writes one level's attributes and
// passes on to its base. readFields10 climbs the same chain, each level taking the attributes
// whose holder is its own class name. The style goes out twice, reduced and full, and the reader
// lets the full one win.
const CString& objectHolder() {
  static const CString name("XMLObjectAvailableDescription");
  return name;
}
const CString& bookHolder() {
  static const CString name("XMLBookAvailableDescription");
  return name;
}
}  // namespace

CString XMLObjectAvailableDescription::getClassName() { return objectHolder(); }

bool XMLObjectAvailableDescription::isKindOf(const CString& className) {
  // A class answers for its own name and then asks its base, so a book description also counts as
  // an XMLObjectAvailableDescription.
  return className == objectHolder() || XMLPureObject::isKindOf(className);
}

bool XMLObjectAvailableDescription::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  XMLObjectModel::writeText(buffer, "ObjectRef", objectHolder(), objectRef);
  return XMLPureObject::writeFields(context, buffer);
}

void XMLObjectAvailableDescription::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name,
                                                 CString holder) {
  if (holder != objectHolder()) return XMLPureObject::readFields10(context, attribute, name, holder);
  CString text;
  if (name == "ObjectRef" && XMLObjectModel::readText(context, attribute, text)) objectRef = text;
}

CString XMLBookAvailableDescription::getClassName() { return bookHolder(); }

bool XMLBookAvailableDescription::isKindOf(const CString& className) {
  return className == bookHolder() || XMLObjectAvailableDescription::isKindOf(className);
}

void XMLBookAvailableDescription::describe(TBookModel* book, const CString& reference) {
  // The reference is stored before the null test: without a book the description still points at
  // its object, and the other fields keep their values.
  objectRef = reference;
  if (!book) return;
  title = book->getName();
  pageCount = book->getPageCount();
  style = book->getBookStyle();
  TModelPtr<TPropertyObjectModel> author;
  author.Attach(book->getProperty("Author Properties"));
  CString name;
  // A book without these properties, or without a "Name" in them, leaves authorName as it was.
  if (author && author->getString("Name", name)) authorName = name;
}

bool XMLBookAvailableDescription::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  XMLObjectModel::writeText(buffer, "Title", bookHolder(), title);
  XMLObjectModel::writeText(buffer, "AuthorName", bookHolder(), authorName);
  XMLObjectModel::writeInt(buffer, "PageCount", bookHolder(), pageCount);
  // Readers that know only the seven first styles read the reduced one.
  XMLObjectModel::writeInt(buffer, "BookStyle", bookHolder(), style % 7);
  // The full style. For style 9 the line above writes 9 % 7 = 2 and this one 9; for styles 0 to 6
  // the two are equal.
  XMLObjectModel::writeInt(buffer, "BookCoverStyle", bookHolder(), style);
  return XMLObjectAvailableDescription::writeFields(context, buffer);
}

void XMLBookAvailableDescription::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name,
                                               CString holder) {
  if (holder != bookHolder()) return XMLObjectAvailableDescription::readFields10(context, attribute, name, holder);
  CString text;
  int number = 0;
  if (name == "Title") {
    if (XMLObjectModel::readText(context, attribute, text)) title = text;
  } else if (name == "AuthorName") {
    if (XMLObjectModel::readText(context, attribute, text)) authorName = text;
  } else if (name == "PageCount") {
    if (XMLObjectModel::readScannedInt(context, attribute, number)) pageCount = number;
  } else if (name == "BookStyle") {
    // The flag makes the order of the two attributes irrelevant. With 9 read from "BookCoverStyle"
    // first, a later 2 is ignored; with the 2 first, the 9 replaces it. A document that has
    // "BookStyle" alone keeps that value.
    if (!coverStyleRead && XMLObjectModel::readScannedInt(context, attribute, number)) style = number;
  } else if (name == "BookCoverStyle") {
    if (XMLObjectModel::readScannedInt(context, attribute, number)) {
      style = number;
      coverStyleRead = true;
    }
  }
}
