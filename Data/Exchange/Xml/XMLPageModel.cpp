// XMLPageModel: a page's book, title, annotations and content, the progress text of each page written, and the fix-ups of each page read.
#include "Data/Exchange/Xml/XMLPageModel.h"

#include <memory>

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Exchange/ExchangeTexts.h"
#include "Data/Exchange/Xml/XmlExport/TXMLExportManager.h"
#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"

namespace {

// Writes a page as an object element and rebuilds a page from one. On export writeObject reports
// the page to the request's callback and then lets the base write the element, whose attributes
// come from writeFields. On import the base's readAttributes feeds readFields10, which sets the
// book, title, annotations and content. The fix-ups in readAttributes follow, because they compare
// the annotations with the content just read.
constexpr char kBehaviourField[] = "Behaviour";
// Marks a page that came in through an archive.
constexpr LONG kImportedBehaviour = 0x1000;

}  // namespace

const CString& XMLPageModel::holderName() {
  static const CString name(T_PAGE_MODEL_NAME);
  return name;
}

int XMLPageModel::writeObject(TXMLExportManager* context) {
  TExportData* request = context->getRequest();
  if (request && request->callback) {
    auto* page = static_cast<TPageModel*>(model);
    const CString title = page->getTitle();
    // Attach takes over the reference that getBook's result carries, so the book is released on
    // leaving the block. A page without a book gets the text with the title alone.
    TModelPtr<TBookModel> book;
    book.Attach(page->getBook());
    const CString text = book ? tlshare::exchangeText(IDS_EXPORT_BOOK_PAGE, book->getName(), title)
                              : tlshare::exchangeText(IDS_EXPORT_PAGE, title);
    request->callback(1, 0, 0, text, 0, request->userData);
  }
  return XMLObjectModel::writeObject(context);
}

bool XMLPageModel::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  auto* page = static_cast<TPageModel*>(model);
  const TExportData& options = optionsOf(context);
  writeReference(context, buffer, "Book", holderName(), page->getBook());
  writeText(buffer, "Title", holderName(), page->getTitle());
  // The filter answers true for an annotation to leave out. With includeStickers off and
  // includeHighlighters on, a sticker is dropped and a highlighter written; other kinds are not
  // filtered.
  writeReferences(context, buffer, "AnnotationArray", holderName(), page->getAnnotations(), [&](TObjectModel* annotation) {
    return (!options.includeStickers && annotation->isKindOf(T_STICKER_MODEL_NAME)) ||
           (!options.includeHighlighters && annotation->isKindOf(T_HIGHLIGHTER_MODEL_NAME));
  });
  writeReference(context, buffer, "Content", holderName(), page->getContent());
  return XMLObjectModel::writeFields(context, buffer);
}

void XMLPageModel::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) {
  if (holder != holderName()) return XMLObjectModel::readFields10(context, attribute, name, holder);
  auto* page = static_cast<TPageModel*>(model);
  CString title;
  if (name == "Book") {
    // The result is null unless the reference resolves to a book model. That check is what permits
    // the cast, and a null leaves the page's book as it was.
    if (auto* book = static_cast<TBookModel*>(readReference(context, attribute, T_BOOK_MODEL_NAME)))
      page->setBook(book, true);
  } else if (name == "Title") {
    if (readText(context, attribute, title)) page->setTitle(title);
  } else if (name == "AnnotationArray") {
    readReferences(context, attribute, T_ANNOTATION_MODEL_NAME,
                   [&](TObjectModel* annotation) { page->addAnnotation(static_cast<TAnnotationModel*>(annotation)); });
  } else if (name == "Content") {
    if (auto* content = static_cast<TContentModel*>(readReference(context, attribute, T_CONTENT_MODEL_NAME)))
      page->setContent(content, false);
  }
}

void XMLPageModel::readAttributes(TVersion10XMLImport* context, IXMLElement* element) {
  // Has to run first: the steps below work on the properties, content and annotations that the
  // attributes bring in.
  XMLObjectModel::readAttributes(context, element);
  auto* page = static_cast<TPageModel*>(model);
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(page->getDefaultProperty(true));
  if (defaults) {
    LONG behaviour = 0;
    if (!defaults->getLong(kBehaviourField, behaviour)) behaviour = 0;
    // The mark is OR-ed in so that the other bits survive: 0x0003 becomes 0x1003, and a page
    // already marked keeps its value. A field that cannot be read counts as 0.
    defaults->putLong(kBehaviourField, behaviour | kImportedBehaviour);
    // Counts and states of the page's place in the library the import left: worked out anew here.
    for (const char* field : {TPageModel::kSubAnnotationsCountField, "TOC_Expanded", TPageModel::kIndexedField})
      defaults->removeField(field);
  }
  TModelPtr<TContentModel> content;
  content.Attach(page->getContent());
  // Without content there is no URL to fall back on, so the annotations keep theirs.
  if (!content) return;
  std::unique_ptr<TModelIterator> annotations(page->getAnnotations());
  while (annotations && annotations->hasMoreElements()) {
    TModelPtr<TObjectModel> each;
    each.Attach(annotations->nextElement());
    if (!each || !each->isKindOf(T_ANNOTATION_MODEL_NAME)) continue;
    auto* annotation = static_cast<TAnnotationModel*>(static_cast<TObjectModel*>(each));
    TModelPtr<TContentModel> found;
    // An annotation may name a content URL that the page's content does not hold. It is then
    // pointed at the page's content itself; one whose URL is found stays unchanged.
    found.Attach(content->findContent(annotation->getContentUrl()));
    if (!found) annotation->setContentUrl(content->getUrl());
  }
}
