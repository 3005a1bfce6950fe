// XMLDispatchNodeModel: a dispatch node's two texts.
#include "Data/Exchange/Xml/XMLDispatchNodeModel.h"

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TDispatchNodeModel.h"

// Stores a dispatch node's two texts and leaves all else to XMLObjectModel. The attribute names
// used for writing must match those compared in the reader, since an unknown name under this
// holder is dropped without notice.
const CString& XMLDispatchNodeModel::holderName() {
  static const CString name(T_DISPATCH_NODE_MODEL_NAME);
  return name;
}

bool XMLDispatchNodeModel::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  auto* node = static_cast<TDispatchNodeModel*>(model);
  writeText(buffer, "NodeID", holderName(), node->getNodeId());
  writeText(buffer, "Property", holderName(), node->getPropertyValue());
  return XMLObjectModel::writeFields(context, buffer);
}

void XMLDispatchNodeModel::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name,
                                        CString holder) {
  if (holder != holderName()) return XMLObjectModel::readFields10(context, attribute, name, holder);
  auto* node = static_cast<TDispatchNodeModel*>(model);
  CString text;
  if (name == "NodeID") {
    // The setter runs only if readText succeeds, so a text that cannot be read leaves the node's
    // value as it was. The same holds for Property.
    if (readText(context, attribute, text)) node->setNodeId(text);
  } else if (name == "Property") {
    if (readText(context, attribute, text)) node->setPropertyValue(text);
  }
}
