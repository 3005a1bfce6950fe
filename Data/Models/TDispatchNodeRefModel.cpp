// TDispatchNodeRefModel: the referred node given, replaced, copied with its holder and destroyed with it.
#include "Data/Models/TDispatchNodeRefModel.h"

#include "Data/Models/RelatedModel.h"
#include "Data/Models/TDispatchNodeModel.h"
#include "Data/Models/TModelPtr.h"
#include "Data/TDispatchNode.h"

TLDATA_IMPLEMENT_MODEL_CLASS(TDispatchNodeRefModel, TObjectModel, T_DISPATCH_NODE_REF_MODEL_NAME)

TDispatchNodeRefModel::TDispatchNodeRefModel(TDispatchNodeRef* object) : TObjectModel(object) {}

TDispatchNodeRef* TDispatchNodeRefModel::getDBDispatchNodeRef() { return static_cast<TDispatchNodeRef*>(dbObject()); }

TDispatchNodeModel* TDispatchNodeRefModel::getDispatchNode() {
  return tldata::readModel<TDispatchNodeModel>(T_DISPATCH_NODE_MODEL_NAME,
                                                [&] { return getDBDispatchNodeRef()->getDispatchNode(); });
}

void TDispatchNodeRefModel::setDispatchNode(TDispatchNodeModel* node) {
  if (!node) return;
  TModelPtr<TDispatchNodeModel> previous;
  previous.Attach(getDispatchNode());
  tldata::updateGuarded([&] { getDBDispatchNodeRef()->setDispatchNode(node->getDBDispatchNode()); });
  firePropertyChange(T_SET_DISPATCH_NODE_PROPERTY, static_cast<void*>(previous), static_cast<void*>(node));
}

int TDispatchNodeRefModel::copyInto(TObjectModel* target) {
  if (!target) return 0;
  const int result = TObjectModel::copyInto(target);
  if (result != 0) return result;
  TModelPtr<TDispatchNodeModel> node;
  node.Attach(getDispatchNode());
  if (!node) return 0;
  TObjectModel* copy = nullptr;
  const int cloned = node->clone(&copy);
  if (cloned != 0) return cloned;
  auto* holder = dynamic_cast<TDispatchNodeRefModel*>(target);
  if (holder) {
    holder->setDispatchNode(static_cast<TDispatchNodeModel*>(copy));
  } else {
    // Nothing would refer to the copy: it goes again.
    copy->destroy();
  }
  copy->release();
  return cloned;
}

int TDispatchNodeRefModel::destroy() {
  if (TDispatchNodeModel* node = getDispatchNode()) {
    // The reference goes first: the node's storage may be freed and reused while this object
    // is still held by others.
    tldata::updateGuarded([&] { getDBDispatchNodeRef()->setDispatchNode(nullptr); });
    node->destroy();
    node->release();
  }
  return TObjectModel::destroy();
}
