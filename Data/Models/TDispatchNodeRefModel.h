// TDispatchNodeRefModel: the model of a persistent object that refers to one dispatch node, the base of contents, media and containers.
#pragma once
#include "Data/Models/TObjectModel.h"

class TDispatchNodeModel;
class TDispatchNodeRef;

// In the model layer the referring object owns its node: destroying it destroys the node, and
// a copy gets a copy of the node.
class TDispatchNodeRefModel : public TObjectModel {
  TLDATA_DECLARE_MODEL_CLASS(TDispatchNodeRefModel)

 public:
  static constexpr char T_SET_DISPATCH_NODE_PROPERTY[] = "Set DispatchNode";

  explicit TDispatchNodeRefModel(TDispatchNodeRef* object);

  // The base's copy, then a clone of the node for the target; the clone's result.
  int copyInto(TObjectModel* target) override;
  // Destroys the node first.
  int destroy() override;

  // With a reference for the caller; null when none.
  virtual TDispatchNodeModel* getDispatchNode();
  // Refers to node from now on (a null node is ignored: whoever wants the node gone destroys
  // it or the referring object). The previous node stays in the library.
  virtual void setDispatchNode(TDispatchNodeModel* node);

  TDispatchNodeRef* getDBDispatchNodeRef();
};
