// TDispatchNodeModel: the model of a dispatch node, a stored pair of texts (a node id and a property value).
#pragma once
#include "Data/Models/TObjectModel.h"

class TDispatchNode;

// Setters read the old text, store the new one and fire after the commit; equal texts are
// dropped as unchanged by the fire itself.
class TDispatchNodeModel : public TObjectModel {
  TLDATA_DECLARE_MODEL_CLASS(TDispatchNodeModel)

 public:
  static constexpr char T_SET_NODE_ID_PROPERTY[] = "Set Node Id";
  // The same text as TObjectModel::T_SET_PROPERTY: a listener for that name hears both.
  static constexpr char T_SET_PROPERTY_PROPERTY[] = "Set Property";

  explicit TDispatchNodeModel(TDispatchNode* node);

  // The base's copy, then this node's two texts through the target's setters.
  int copyInto(TObjectModel* target) override;

  virtual void setNodeId(CString id);
  virtual CString getNodeId();
  virtual void setPropertyValue(CString value);
  virtual CString getPropertyValue();

  TDispatchNode* getDBDispatchNode();
};
