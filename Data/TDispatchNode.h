// TDispatchNode, a persistent pair of texts, and TDispatchNodeRef, the base of objects that refer to one.
#pragma once
#include "Data/TDBObject.h"
#include "Data/TDBString.h"

// Stored and given back as they are: nothing of the program makes a node.
class TDispatchNode : public TDBObject {
  TLDATA_DECLARE_DBCLASS(TDispatchNode)

 public:
  TDispatchNode();
  explicit TDispatchNode(TDBProbeTag tag) : TDBObject(tag) {}
  ~TDispatchNode() noexcept(false) override;

  CString getNodeId();
  void setNodeId(CString id);
  CString getPropertyValue();
  void setPropertyValue(CString value);

 private:
  friend struct TLDataLayouts;
  TDBString m_nodeId;
  TDBString m_propertyValue;
};

// The node is not owned: it outlives the reference.
class TDispatchNodeRef : public TDBObject {
  TLDATA_DECLARE_DBCLASS(TDispatchNodeRef)

 public:
  TDispatchNodeRef();
  explicit TDispatchNodeRef(TDBProbeTag tag) : TDBObject(tag) {}
  ~TDispatchNodeRef() noexcept(false) override;

  TDispatchNode* getDispatchNode();
  void setDispatchNode(TDispatchNode* node);

 private:
  friend struct TLDataLayouts;
  TDispatchNode* m_dispatchNode = nullptr;
};
