// XMLBookAliasModel: the book an alias stands for.
#include "Data/Exchange/Xml/XMLBookAliasModel.h"

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TBookModel.h"

// Adds to the medium's attributes the reference from an alias to its book. Writing puts this
// reference first and then calls the XMLMediumModel writer; reading hands attributes of other
// holders to the XMLMediumModel reader.
const CString& XMLBookAliasModel::holderName() {
  static const CString name(T_BOOK_ALIAS_MODEL_NAME);
  return name;
}

bool XMLBookAliasModel::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  writeReference(context, buffer, "Aliased Book", holderName(), static_cast<TBookAliasModel*>(model)->getAliasedBook());
  return XMLMediumModel::writeFields(context, buffer);
}

void XMLBookAliasModel::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name,
                                     CString holder) {
  if (holder != holderName()) return XMLMediumModel::readFields10(context, attribute, name, holder);
  if (name != "Aliased Book") return;
  // The cast to TBookModel relies on asking readReference for the book model name. When it gives
  // null, the alias keeps the book it had.
  if (auto* book = static_cast<TBookModel*>(readReference(context, attribute, T_BOOK_MODEL_NAME)))
    static_cast<TBookAliasModel*>(model)->setAliasedBook(book);
}
