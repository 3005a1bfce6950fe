// XMLBookModel: a book's pages before the summary, its summary and its index.
#include "Data/Exchange/Xml/XMLBookModel.h"

#include <memory>

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/XMLPureObjects/XMLBrandingObject.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Exchange/Xml/XmlImport/TXMLImportUtils.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TIndexModel.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSummaryModel.h"

// Carries a book's references to its pages, summary and index, and its branding if the export asks
// for it, before the medium's attributes. References to models go through the shared helpers,
// while branding travels as a pure object that is filled from the book on export and applied to it
// on import. Attributes of other holders go to the XMLMediumModel reader.
const CString& XMLBookModel::holderName() {
  static const CString name(T_BOOK_MODEL_NAME);
  return name;
}

bool XMLBookModel::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  auto* book = static_cast<TBookModel*>(model);
  const int before = book->getPagesBeforeSummaryCount();
  // Positions count from 1 up to and including the count. A book with no such pages gets no
  // attribute at all, rather than an empty one.
  if (before > 0) {
    openAttribute(buffer, "PagesBeforeSummaryArray", holderName());
    for (int position = 1; position <= before; ++position) {
      TModelPtr<TPageModel> page;
      page.Attach(book->getPageBeforeSummaryAt(position));
      // A position without a page is skipped but the others keep their numbers: if the second of
      // three is missing, the lines start with [1; and [3;.
      if (!page) continue;
      CString line;
      line.Format("[%d;%s]", position, (LPCSTR)referenceTo(context, page));
      buffer->appendLine(line, 2);
    }
    closeAttribute(buffer);
  }
  writeReference(context, buffer, "Summary", holderName(), book->getSummary());
  writeReference(context, buffer, "Index", holderName(), book->getIndex());
  // The attribute needs all three: the option, a successful initFromBook and some branding to
  // store. It is opened only after these checks, so no empty one is left behind.
  if (optionsOf(context).includeBranding) {
    XMLBookBrandingInfoObject branding;
    if (branding.initFromBook(book, context) && branding.hasBranding()) {
      openAttribute(buffer, "BookBrandingInfo", holderName());
      buffer->appendLine(branding.writtenReference(context), 2);
      closeAttribute(buffer);
    }
  }
  return XMLMediumModel::writeFields(context, buffer);
}

void XMLBookModel::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) {
  if (holder != holderName()) return XMLMediumModel::readFields10(context, attribute, name, holder);
  auto* book = static_cast<TBookModel*>(model);
  if (name == "PagesBeforeSummaryArray") {
    // Parsed as written, yet nothing is attached: the book keeps the pages before the summary
    // that its own making gave it.
    CString text;
    if (!context->getUtils()->getElementText(attribute, text)) return;
    TBracketTokenizer groups(text);
    while (groups.hasMoreTokens()) {
      TStringArray items, reference;
      TVersion10XMLImport::parseReferenceList(groups.nextToken(), &items);
      if (items.GetSize() == 2) TVersion10XMLImport::parseReferenceList(items.getAt(1), &reference);
    }
  } else if (name == "Summary") {
    if (auto* summary = static_cast<TSummaryModel*>(readReference(context, attribute, T_SUMMARY_MODEL_NAME)))
      book->setSummary(summary);
  } else if (name == "BookBrandingInfo") {
    TStringArray items;
    // The reference to a pure object has exactly two items, and getPureObject needs both. Any
    // other number leaves the book's branding alone.
    if (!readItems(context, attribute, items) || items.GetSize() != 2) return;
    std::unique_ptr<XMLPureObject> branding(context->getPureObject(items.getAt(0), items.getAt(1)));
    // The document decides which class comes back, so the class name is tested before the
    // static_cast. The unique_ptr deletes the object after it has been applied, or when the class
    // is another one.
    if (branding && branding->getClassName() == "XMLBookBrandingInfoObject")
      static_cast<XMLBookBrandingInfoObject*>(branding.get())->applyToBook(book, context);
  } else if (name == "Index") {
    if (auto* index = static_cast<TIndexModel*>(readReference(context, attribute, T_INDEX_MODEL_NAME)))
      book->setIndex(index);
  }
}
