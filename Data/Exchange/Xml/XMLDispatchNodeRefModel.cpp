// XMLDispatchNodeRefModel: the dispatch node that a content, medium or container refers to.
#include "Data/Exchange/Xml/XMLDispatchNodeRefModel.h"

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TDispatchNodeModel.h"
#include "Data/Models/TDispatchNodeRefModel.h"

// Stores the link from an object to its dispatch node, on behalf of the serializers that derive
// from this one. XMLContentModel, for example, ends its writing here and passes up the holders it
// does not own, and this class does the same towards XMLObjectModel.
const CString& XMLDispatchNodeRefModel::holderName() {
  static const CString name(T_DISPATCH_NODE_REF_MODEL_NAME);
  return name;
}

bool XMLDispatchNodeRefModel::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  writeReference(context, buffer, "DispatchNode", holderName(),
                 static_cast<TDispatchNodeRefModel*>(model)->getDispatchNode());
  return XMLObjectModel::writeFields(context, buffer);
}

void XMLDispatchNodeRefModel::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name,
                                           CString holder) {
  if (holder != holderName()) return XMLObjectModel::readFields10(context, attribute, name, holder);
  if (name != "DispatchNode") return;
  // The model name asked for is what makes the cast to TDispatchNodeModel valid. A null result
  // leaves the present node in place rather than clearing it.
  if (auto* node = static_cast<TDispatchNodeModel*>(readReference(context, attribute, T_DISPATCH_NODE_MODEL_NAME)))
    static_cast<TDispatchNodeRefModel*>(model)->setDispatchNode(node);
}
