// XMLSummaryModel: a summary travels as a chapter, with the book's pages, and reads its book back.
#include "Data/Exchange/Xml/XMLSummaryModel.h"

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TSummaryModel.h"

// Leaves the writing of a summary wholly to the chapter serializer, while reading also takes a
// "Book" reference held by the summary type and sets that book on the summary. A reference that
// resolves to no book changes nothing, and attributes with another holder go on to the chapter
// serializer.
const CString& XMLSummaryModel::holderName() {
  static const CString name(T_SUMMARY_MODEL_NAME);
  return name;
}

bool XMLSummaryModel::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  return XMLChapterModel::writeFields(context, buffer);
}

void XMLSummaryModel::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) {
  if (holder != holderName()) return XMLChapterModel::readFields10(context, attribute, name, holder);
  if (name != "Book") return;
  if (auto* book = static_cast<TBookModel*>(readReference(context, attribute, T_BOOK_MODEL_NAME)))
    static_cast<TSummaryModel*>(model)->setBook(book, true);
}
