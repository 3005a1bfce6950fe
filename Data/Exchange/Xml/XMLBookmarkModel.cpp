// XMLBookmarkModel: a bookmark's horizontal position.
#include "Data/Exchange/Xml/XMLBookmarkModel.h"

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TAnnotationModel.h"

// Handles the one attribute a bookmark adds to an annotation. Holders it does not own climb the
// chain, first to XMLAnnotationModel and from there to XMLObjectModel.
const CString& XMLBookmarkModel::holderName() {
  static const CString name(T_BOOKMARK_MODEL_NAME);
  return name;
}

bool XMLBookmarkModel::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  writeInt(buffer, "HorizontalPos", holderName(), static_cast<TBookmarkModel*>(model)->getHorizontalPos());
  return XMLAnnotationModel::writeFields(context, buffer);
}

void XMLBookmarkModel::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name,
                                    CString holder) {
  if (holder != holderName()) return XMLAnnotationModel::readFields10(context, attribute, name, holder);
  int position = 0;
  // The name is tested first, so the number is scanned only for the right attribute. If the scan
  // fails, the bookmark keeps the position it had.
  if (name == "HorizontalPos" && readScannedInt(context, attribute, position))
    static_cast<TBookmarkModel*>(model)->setHorizontalPos(position);
}
