// The container models: child containers at integer locations, media on media containers with their parents, shelf colours, and their events.
#include "Data/Models/TGenericContainerModel.h"

#include <memory>

#include "Data/Models/RelatedModel.h"
#include "Data/Models/TMediumModel.h"
#include "Data/Models/TModelClasses.h"
#include "Data/Models/TModelPtr.h"
#include "Data/TDBPtrArray.h"
#include "Data/TGenericContainer.h"
#include "Data/TMedium.h"
#include "Os/Utils/TValueObject.h"

// Wraps persistent containers in models, so that the tree, its names, locations, media and shelf
// colours are changed through methods that also tell listeners. Reads go through guarded read
// helpers; writes run in an update transaction or a guarded update and are followed by an event
// with the old and new values. Adding a container or a medium involves several models, and both
// the holder and the one taken in announce the change. Destroying works from the contents
// outwards: media, then child containers, then the container itself.
TLDATA_IMPLEMENT_MODEL_CLASS(TGenericContainerModel, TDispatchNodeRefModel, T_GENERIC_CONTAINER_MODEL_NAME)
TLDATA_IMPLEMENT_MODEL_CLASS(TMediaCaseModel, TGenericContainerModel, T_MEDIA_CASE_MODEL_NAME)
TLDATA_REGISTER_MODEL_CLASS(TMediaCaseModel, TMediaCase, T_MEDIA_CASE_MODEL_NAME);
// Like TGenericContainerModel, this class is implemented without being registered for a persistent
// class here; only the case and the shelf are.
TLDATA_IMPLEMENT_MODEL_CLASS(TMediaContainerModel, TGenericContainerModel, T_MEDIA_CONTAINER_MODEL_NAME)
TLDATA_IMPLEMENT_MODEL_CLASS(TMediaShelfModel, TMediaContainerModel, T_MEDIA_SHELF_MODEL_NAME)
TLDATA_REGISTER_MODEL_CLASS(TMediaShelfModel, TMediaShelf, T_MEDIA_SHELF_MODEL_NAME);

namespace {

// Events carry void pointers, and a listener casts them back to CObject before asking for the real
// type. Converting to CObject first keeps the address right for that cast, even if the class has
// further bases.
void* asValue(CObject* object) { return static_cast<void*>(object); }

}  // namespace

// ---- TGenericContainerModel ----

TGenericContainerModel::TGenericContainerModel(TGenericContainer* container) : TDispatchNodeRefModel(container) {}

TGenericContainer* TGenericContainerModel::getDBGenericContainer() {
  return static_cast<TGenericContainer*>(dbObject());
}

// The child's parent is set through its own model once the first transaction has closed, so
// listeners hear "Set Parent" on the child before "Add Container" here. The displaced child
// becomes the event's old value and the result.
TGenericContainerModel* TGenericContainerModel::addContainer(TGenericContainerModel* child, int location) {
  if (!child) return nullptr;
  TGenericContainerModel* previous = nullptr;
  {
    tldata::UpdateTransaction level;
    TGenericContainer* held = tldata::guarded<TGenericContainer*>(nullptr, [&] {
      return getDBGenericContainer()->addContainer(child->getDBGenericContainer(), location);
    });
    previous = tldata::modelOfKind<TGenericContainerModel>(held, T_GENERIC_CONTAINER_MODEL_NAME);
  }
  child->setParent(this);
  firePropertyChange(T_ADD_CONTAINER_PROPERTY, asValue(previous), asValue(child));
  return previous;
}

TGenericContainerModel* TGenericContainerModel::getContainerAt(int location) {
  return tldata::readModel<TGenericContainerModel>(T_GENERIC_CONTAINER_MODEL_NAME,
                                                   [&] { return getDBGenericContainer()->getContainerAt(location); });
}

TGenericContainerModel* TGenericContainerModel::getParent() {
  return tldata::readModel<TGenericContainerModel>(T_GENERIC_CONTAINER_MODEL_NAME,
                                                   [&] { return getDBGenericContainer()->getParent(); });
}

TModelIterator* TGenericContainerModel::getContainers() {
  return tldata::snapshotOf([&] { return getDBGenericContainer()->getContainers(); });
}

void TGenericContainerModel::removeContainerAt(int location) {
  tldata::updateGuarded([&] { getDBGenericContainer()->removeContainerAt(location); });
  // The event's old value is the location in a box, not the removed model. The box is a local, so
  // its pointer is good only until this method returns.
  TInteger removed(location);
  firePropertyChange(T_REMOVE_CONTAINER_PROPERTY, asValue(&removed), nullptr);
}

int TGenericContainerModel::getContainerCount() {
  return tldata::readGuarded(0, [&] { return getDBGenericContainer()->getContainerCount(); });
}

void TGenericContainerModel::setParent(TGenericContainerModel* parent) {
  TModelPtr<TGenericContainerModel> previous;
  // The old parent has to be read before the update, since the event needs it. Attach takes over
  // the reference that getParent gives, and the smart pointer drops it on return.
  previous.Attach(getParent());
  tldata::updateGuarded([&] {
    getDBGenericContainer()->setParent(parent ? parent->getDBGenericContainer() : nullptr);
  });
  firePropertyChange(T_SET_PARENT_PROPERTY, asValue(previous), asValue(parent));
}

CString TGenericContainerModel::getName() {
  return tldata::readGuarded(CString(), [&] { return getDBGenericContainer()->getName(); });
}

void TGenericContainerModel::setName(CString name) {
  const CString old = getName();
  tldata::updateGuarded([&] { getDBGenericContainer()->setName(name); });
  // The casts choose the text form of the event, which travels as strings and not as object
  // pointers.
  firePropertyChange(T_SET_NAME_PROPERTY, (LPCSTR)old, (LPCSTR)name);
}

int TGenericContainerModel::getLocation() {
  return tldata::readGuarded(-1, [&] { return getDBGenericContainer()->getLocation(); });
}

// Moving from 3 to 5 stores 5 and fires with old 3 and new 5; asking for 3 again returns before
// the write.
void TGenericContainerModel::setLocation(int location) {
  const int current = getLocation();
  if (current == location) return;
  tldata::updateGuarded([&] { getDBGenericContainer()->setLocation(location); });
  TInteger old(current), now(location);
  firePropertyChange(T_SET_LOCATION_PROPERTY, asValue(&old), asValue(&now));
}

int TGenericContainerModel::destroy() {
  tldata::destroyAll(getContainers());
  return TDispatchNodeRefModel::destroy();
}

// ---- TMediaCaseModel ----

TMediaCaseModel::TMediaCaseModel(TMediaCase* mediaCase) : TGenericContainerModel(mediaCase) {}

TMediaCase* TMediaCaseModel::getDBMediaCase() { return static_cast<TMediaCase*>(dbObject()); }

// ---- TMediaContainerModel ----

TMediaContainerModel::TMediaContainerModel(TMediaContainer* container) : TGenericContainerModel(container) {}

TMediaContainer* TMediaContainerModel::getDBMediaContainer() { return static_cast<TMediaContainer*>(dbObject()); }

int TMediaContainerModel::getMediumCount() {
  return tldata::readGuarded(0, [&] { return getDBMediaContainer()->getMediumCount(); });
}

TModelIterator* TMediaContainerModel::getMediums() {
  return tldata::snapshotOf([&] { return getDBMediaContainer()->getMediums(); });
}

void TMediaContainerModel::addMedium(TMediumModel* medium) {
  if (!medium) return;
  TModelPtr<TMediaContainerModel> previous;
  previous.Attach(medium->getParent());
  // A medium taken off by location keeps this container as its parent: it comes back.
  if (previous == this && holds(medium)) return;
  {
    // The old container gives the medium up and this one takes it in under one outer transaction.
    // Passing false for clearParent spares the medium an event with no parent in between: going
    // from A to B, it hears a single "New Parent (Medium)" with A as old and B as new value.
    tldata::UpdateTransaction level;
    if (previous && previous != this) previous->removeMedium(medium, false);
    tldata::guarded([&] { getDBMediaContainer()->addMedium(medium->getDBMedium(), CString()); });
  }
  firePropertyChange(T_ADD_MEDIUM_PROPERTY, nullptr, asValue(medium));
  medium->firePropertyChange(TMediumModel::T_NEW_PARENT_PROPERTY, asValue(previous), asValue(this));
}

// Compares the addresses of persistent objects, not models, by walking the media array. The parent
// alone cannot answer this, because a medium removed by location still names this container.
// Without a media array the answer is false.
bool TMediaContainerModel::holds(TMediumModel* medium) {
  return tldata::readGuarded(false, [&] {
    const void* sought = medium->getDBMedium();
    std::unique_ptr<TDBPtrArrayIterator> media(getDBMediaContainer()->getMediums());
    while (media && media->hasMoreElements())
      if (media->nextElement() == sought) return true;
    return false;
  });
}

bool TMediaContainerModel::removeMedium(TMediumModel* medium, bool clearParent) {
  if (!medium) return false;
  bool removed = false;
  {
    tldata::UpdateTransaction level;
    removed = tldata::guarded<TMedium*>(nullptr, [&] {
                return getDBMediaContainer()->removeMedium(medium->getDBMedium(), clearParent);
              }) != nullptr;
  }
  firePropertyChange(T_REMOVE_MEDIUM_PROPERTY, asValue(medium), nullptr);
  // The medium is told only when its parent is cleared; with clearParent false, addMedium sends
  // that event itself with the new parent.
  if (clearParent) medium->firePropertyChange(TMediumModel::T_NEW_PARENT_PROPERTY, asValue(this), nullptr);
  return removed;
}

TMediumModel* TMediaContainerModel::getMediumAt(int index) {
  return tldata::readModel<TMediumModel>(T_MEDIUM_MODEL_NAME, [&] { return getDBMediaContainer()->getMediumAt(index); });
}

TMediumModel* TMediaContainerModel::getMediumAtLocation(float location, float tolerance) {
  return tldata::readModel<TMediumModel>(
      T_MEDIUM_MODEL_NAME, [&] { return getDBMediaContainer()->getMediumAtLocation(location, tolerance); });
}

TMediumModel* TMediaContainerModel::getMediumClosestTo(float location) {
  return tldata::readModel<TMediumModel>(T_MEDIUM_MODEL_NAME,
                                         [&] { return getDBMediaContainer()->getMediumClosestTo(location); });
}

TMediumModel* TMediaContainerModel::removeMediumAt(float location, float tolerance) {
  // Stays null when nothing is found, and announceRemoved then fires with a null old value and
  // returns null.
  TMedium* removed = nullptr;
  tldata::updateGuarded([&] { removed = getDBMediaContainer()->removeMediumAt(location, tolerance); });
  return announceRemoved(T_REMOVE_MEDIUM_AT_PROPERTY, removed);
}

TMediumModel* TMediaContainerModel::removeMediumClosestTo(float location) {
  TMedium* removed = nullptr;
  tldata::updateGuarded([&] { removed = getDBMediaContainer()->removeMediumClosestTo(location); });
  return announceRemoved(T_REMOVE_MEDIUM_CLOSEST_TO_PROPERTY, removed);
}

// Shared by the two removals by location. The model is looked up once and serves both as the
// event's old value and as the result, so its one reference passes to the caller and is not
// released here.
TMediumModel* TMediaContainerModel::announceRemoved(const char* name, TMedium* removed) {
  TMediumModel* medium = tldata::readModel<TMediumModel>(T_MEDIUM_MODEL_NAME, [&] { return removed; });
  firePropertyChange(name, asValue(medium), nullptr);
  return medium;
}

int TMediaContainerModel::destroy() {
  tldata::destroyAll(getMediums());
  // Must call the generic container's destroy, which is the step that removes the child
  // containers.
  return TGenericContainerModel::destroy();
}

// ---- TMediaShelfModel ----

TMediaShelfModel::TMediaShelfModel(TMediaShelf* shelf) : TMediaContainerModel(shelf) {}

TMediaShelf* TMediaShelfModel::getDBMediaShelf() { return static_cast<TMediaShelf*>(dbObject()); }

// The colour is stored as a signed int and handed out unsigned with the same bits. The fallback of
// -1 therefore comes out as 4294967295, or 0xFFFFFFFF.
uint32_t TMediaShelfModel::getColor() {
  return static_cast<uint32_t>(tldata::readGuarded(-1, [&] { return getDBMediaShelf()->getColor(); }));
}

void TMediaShelfModel::setColor(uint32_t color) {
  // Read before the update, because afterwards the old colour is gone and the event could not
  // carry it.
  TDoubleWord old(getColor());
  tldata::updateGuarded([&] { getDBMediaShelf()->setColor(static_cast<int>(color)); });
  TDoubleWord now(color);
  firePropertyChange(T_SET_COLOR_PROPERTY, asValue(&old), asValue(&now));
}
