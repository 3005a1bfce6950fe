// XMLMediaShelfModel: a shelf's colour, the 32 bits written as a signed decimal.
#include "Data/Exchange/Xml/XMLMediaShelfModel.h"

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TGenericContainerModel.h"

// Writes a shelf's colour and then its media and container attributes through the base class; on
// import, what is not under the shelf's holder name goes the same way up.
const CString& XMLMediaShelfModel::holderName() {
  static const CString name(T_MEDIA_SHELF_MODEL_NAME);
  return name;
}

bool XMLMediaShelfModel::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  writeInt(buffer, "Color", holderName(), int(static_cast<TMediaShelfModel*>(model)->getColor()));
  return XMLMediaContainerModel::writeFields(context, buffer);
}

void XMLMediaShelfModel::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name,
                                      CString holder) {
  if (holder != holderName()) return XMLMediaContainerModel::readFields10(context, attribute, name, holder);
  int color = 0;
  // readLeadingInt keeps the low 32 bits, so -1 and 4294967295 both give the colour 0xFFFFFFFF. An
  // item without digits reads as 0 and is still set.
  if (name == "Color" && readLeadingInt(context, attribute, color))
    static_cast<TMediaShelfModel*>(model)->setColor(uint32_t(color));
}
