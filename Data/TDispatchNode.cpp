// TDispatchNode and TDispatchNodeRef: plain fields read and written inside the engine's fault scope.
#include "Data/TDispatchNode.h"

#include "Data/DBAllocation.h"
#include "Data/FaultScope.h"

using tldata::guarded;

// Two small persistent classes whose accessors go through guarded: texts are copied in and out,
// while the reference holds a bare pointer to its node.
TLDATA_IMPLEMENT_DBCLASS(TDispatchNode, TDBObject)

TDispatchNode::TDispatchNode() {}
// Declared noexcept(false), so an exception thrown during destruction can reach the caller instead
// of ending the program.
TDispatchNode::~TDispatchNode() noexcept(false) {}

CString TDispatchNode::getNodeId() {
  return guarded(CString(), [&] { return m_nodeId.getText(); });
}

void TDispatchNode::setNodeId(CString id) {
  guarded([&] { m_nodeId = id; });
}

CString TDispatchNode::getPropertyValue() {
  return guarded(CString(), [&] { return m_propertyValue.getText(); });
}

void TDispatchNode::setPropertyValue(CString value) {
  guarded([&] { m_propertyValue = value; });
}

TLDATA_IMPLEMENT_DBCLASS(TDispatchNodeRef, TDBObject)

TDispatchNodeRef::TDispatchNodeRef() {}
TDispatchNodeRef::~TDispatchNodeRef() noexcept(false) {}

TDispatchNode* TDispatchNodeRef::getDispatchNode() {
  return guarded<TDispatchNode*>(nullptr, [&] { return m_dispatchNode; });
}

void TDispatchNodeRef::setDispatchNode(TDispatchNode* node) {
  // Only the pointer changes: the node referred to before is not released, and null clears the
  // reference.
  guarded([&] { m_dispatchNode = node; });
}
