// TMediumShellLinkModel and TMediumShellLinksStoreModel: the linked medium held through a listener, and the store's links.
#include "Data/Models/TMediumShellLinkModel.h"

#include "Data/Models/RelatedModel.h"
#include "Data/Models/TMediumModel.h"
#include "Data/Models/TModelClasses.h"
#include "Data/Models/TModelPtr.h"
#include "Data/TDBPtrArray.h"
#include "Data/TMedium.h"
#include "Data/TMediumShellLink.h"
#include "Os/Utils/TPropertyChangeSupport.h"

// Ties a link's model to the medium it points at, and manages the store that collects such links.
// The first setMedium makes one listener; later calls move its registration from the previous
// medium to the new one, and the destructor takes it off the last. As a registration holds a
// reference, that move is also what passes the link's hold from one medium model to the next. The
// store adds and removes persistent links without touching these registrations.
TLDATA_IMPLEMENT_MODEL_CLASS(TMediumShellLinkModel, TObjectModel, T_MEDIUM_SHELL_LINK_MODEL_NAME)
TLDATA_REGISTER_MODEL_CLASS(TMediumShellLinkModel, TMediumShellLink, T_MEDIUM_SHELL_LINK_MODEL_NAME);
TLDATA_IMPLEMENT_MODEL_CLASS(TMediumShellLinksStoreModel, TObjectModel, T_MEDIUM_SHELL_LINKS_STORE_MODEL_NAME)
TLDATA_REGISTER_MODEL_CLASS(TMediumShellLinksStoreModel, TMediumShellLinksStore, T_MEDIUM_SHELL_LINKS_STORE_MODEL_NAME);

namespace {

constexpr char kStoreRoot[] = "MediumShellLinksStore Root";

// Hears every event of the linked medium and does nothing: its registration is what keeps the
// medium's model alive.
class TMediumListener : public TPropertyChangeListener {
 public:
  explicit TMediumListener(TMediumShellLinkModel* link) : m_link(link) {}
  void propertyChange(TPropertyChangeEvent*) override {}

 private:
  TMediumShellLinkModel* m_link;
};

}  // namespace

// ---- TMediumShellLinkModel ----

TMediumShellLinkModel::TMediumShellLinkModel(TMediumShellLink* link) : TObjectModel(link) {}

TMediumShellLinkModel::~TMediumShellLinkModel() {
  // Without a listener setMedium never ran on this model, so there is no registration to take
  // back.
  if (!m_mediumListener) return;
  if (TMediumModel* medium = getMedium()) {
    medium->removePropertyChangeListener(m_mediumListener);
    // Returns the reference from getMedium just above; the one held by the registration is a
    // separate matter.
    medium->release();
  }
  m_mediumListener->invalidate();
}

TMediumShellLink* TMediumShellLinkModel::getDBMediumShellLink() { return static_cast<TMediumShellLink*>(dbObject()); }

TMediumModel* TMediumShellLinkModel::getMedium() {
  return tldata::readModel<TMediumModel>(T_MEDIUM_MODEL_NAME, [&] { return getDBMediumShellLink()->getMedium(); });
}

void TMediumShellLinkModel::setMedium(TMediumModel* medium) {
  TModelPtr<TMediumModel> previous;
  // Must be read before the write, because getMedium asks the persistent link, which then names
  // the new medium.
  previous.Attach(getMedium());
  tldata::updateGuarded([&] { getDBMediumShellLink()->setMedium(medium ? medium->getDBMedium() : nullptr); });
  // A first call has no earlier registration to remove, even if the stored link already names a
  // medium. It must not reach the equality test below: with A stored, a first setMedium(A) would
  // return there and leave A without the listener.
  if (!m_mediumListener) {
    m_mediumListener = new TMediumListener(this);
    if (medium) medium->addPropertyChangeListener(m_mediumListener);
    return;
  }
  if (previous == medium) return;
  // The previous model may lose its registration's reference here, but the smart pointer still
  // holds it until the method returns.
  if (previous) previous->removePropertyChangeListener(m_mediumListener);
  if (medium) medium->addPropertyChangeListener(m_mediumListener);
}

// ---- TMediumShellLinksStoreModel ----

TMediumShellLinksStoreModel::TMediumShellLinksStoreModel(TMediumShellLinksStore* store) : TObjectModel(store) {}

TMediumShellLinksStore* TMediumShellLinksStoreModel::getDBMediumShellLinksStore() {
  return static_cast<TMediumShellLinksStore*>(dbObject());
}

TModelIterator* TMediumShellLinksStoreModel::getLinks() {
  return tldata::snapshotOf([&] { return getDBMediumShellLinksStore()->getLinks(); });
}

void TMediumShellLinksStoreModel::addLink(TMediumShellLinkModel* link) {
  if (!link) return;
  tldata::updateGuarded([&] { getDBMediumShellLinksStore()->addLink(link->getDBMediumShellLink()); });
}

void TMediumShellLinksStoreModel::removeLink(TMediumShellLinkModel* link) {
  if (!link) return;
  tldata::updateGuarded([&] { getDBMediumShellLinksStore()->removeLink(link->getDBMediumShellLink()); });
}

int TMediumShellLinksStoreModel::destroy() {
  // The links are taken into the iterator first, so destroying them does not depend on walking the
  // store's array meanwhile.
  tldata::destroyAll(getLinks());
  tldata::destroyRootHolding(kStoreRoot, getDBObject());
  return TObjectModel::destroy();
}
