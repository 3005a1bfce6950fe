// TDispatchNodeModel: the node's two texts read and written in the library's transactions, with their events.
#include "Data/Models/TDispatchNodeModel.h"

#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TModelClasses.h"
#include "Data/TDispatchNode.h"

// Passes a node's two texts between callers and the persistent node, each access in a guarded read
// or update of its own. The setters share one pattern: fetch the old text, store the new one, then
// fire with both. copyInto uses those setters on the target, so a copy fires the target's events
// too.
TLDATA_IMPLEMENT_MODEL_CLASS(TDispatchNodeModel, TObjectModel, T_DISPATCH_NODE_MODEL_NAME)
TLDATA_REGISTER_MODEL_CLASS(TDispatchNodeModel, TDispatchNode, T_DISPATCH_NODE_MODEL_NAME);

TDispatchNodeModel::TDispatchNodeModel(TDispatchNode* node) : TObjectModel(node) {}

TDispatchNode* TDispatchNodeModel::getDBDispatchNode() { return static_cast<TDispatchNode*>(dbObject()); }

int TDispatchNodeModel::copyInto(TObjectModel* target) {
  const int result = TObjectModel::copyInto(target);
  auto* node = dynamic_cast<TDispatchNodeModel*>(target);
  // A target of another kind keeps just what the base copied, and the base's result is returned,
  // which may be 0.
  if (result != 0 || !node) return result;
  node->setNodeId(getNodeId());
  node->setPropertyValue(getPropertyValue());
  return result;
}

CString TDispatchNodeModel::getNodeId() {
  return tldata::readGuarded(CString(), [&] { return getDBDispatchNode()->getNodeId(); });
}

void TDispatchNodeModel::setNodeId(CString id) {
  // Read before the update, because the store overwrites the text the event needs.
  const CString old = getNodeId();
  tldata::updateGuarded([&] { getDBDispatchNode()->setNodeId(id); });
  firePropertyChange(T_SET_NODE_ID_PROPERTY, (LPCSTR)old, (LPCSTR)id);
}

CString TDispatchNodeModel::getPropertyValue() {
  return tldata::readGuarded(CString(), [&] { return getDBDispatchNode()->getPropertyValue(); });
}

void TDispatchNodeModel::setPropertyValue(CString value) {
  const CString old = getPropertyValue();
  tldata::updateGuarded([&] { getDBDispatchNode()->setPropertyValue(value); });
  firePropertyChange(T_SET_PROPERTY_PROPERTY, (LPCSTR)old, (LPCSTR)value);
}
