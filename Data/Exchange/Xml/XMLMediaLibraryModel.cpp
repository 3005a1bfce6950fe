// XMLMediaLibraryModel: the library's system and user shelves in a library export.
#include "Data/Exchange/Xml/XMLMediaLibraryModel.h"

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMediaLibraryModel.h"

const CString& XMLMediaLibraryModel::holderName() {
  static const CString name(T_MEDIA_LIBRARY_MODEL_NAME);
  return name;
}

bool XMLMediaLibraryModel::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  auto* library = static_cast<TMediaLibraryModel*>(model);
  if (optionsOf(context).exportType == 2) {
    writeReference(context, buffer, "SystemShelf", holderName(), library->getSystemShelf());
    writeReference(context, buffer, "UserShelf", holderName(), library->getUserShelf());
  }
  return XMLGenericContainerModel::writeFields(context, buffer);
}

void XMLMediaLibraryModel::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name,
                                        CString holder) {
  if (holder != holderName()) return XMLGenericContainerModel::readFields10(context, attribute, name, holder);
  // The shelves are read with their media; the library has no setter for them and keeps its own.
  if (name == "SystemShelf" || name == "UserShelf") readReference(context, attribute, T_MEDIA_SHELF_MODEL_NAME);
}
