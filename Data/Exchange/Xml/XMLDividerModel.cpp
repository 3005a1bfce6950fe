// XMLDividerModel: a divider's colour.
#include "Data/Exchange/Xml/XMLDividerModel.h"

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"

// Writes a divider's colour under its own holder name, then lets the page level add its
// attributes; on import, an attribute with another holder goes up to the page level.
const CString& XMLDividerModel::holderName() {
  static const CString name(T_DIVIDER_MODEL_NAME);
  return name;
}

bool XMLDividerModel::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  writeInt(buffer, "Color", holderName(), int(static_cast<TDividerModel*>(model)->getColor()));
  return XMLPageModel::writeFields(context, buffer);
}

void XMLDividerModel::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) {
  if (holder != holderName()) return XMLPageModel::readFields10(context, attribute, name, holder);
  int color = 0;
  // The colour travels as a signed int: 0xFFFFFFFF is written as -1, and the casts turn -1 back
  // into 0xFFFFFFFF. Without exactly one item the colour stays as it was.
  if (name == "Color" && readLeadingInt(context, attribute, color))
    static_cast<TDividerModel*>(model)->setColor(DWORD(uint32_t(color)));
}
