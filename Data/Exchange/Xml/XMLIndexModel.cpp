// XMLIndexModel: an index travels as a divider (its pages are not carried) and reads its book back.
#include "Data/Exchange/Xml/XMLIndexModel.h"

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TIndexModel.h"

const CString& XMLIndexModel::holderName() {
  static const CString name(T_INDEX_MODEL_NAME);
  return name;
}

bool XMLIndexModel::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  return XMLDividerModel::writeFields(context, buffer);
}

void XMLIndexModel::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) {
  // The chapter level is passed over: a page list inside an index is not read.
  if (holder != holderName()) return XMLDividerModel::readFields10(context, attribute, name, holder);
  if (name != "Book") return;
  if (auto* book = static_cast<TBookModel*>(readReference(context, attribute, T_BOOK_MODEL_NAME)))
    static_cast<TIndexModel*>(model)->setBook(book, true);
}
