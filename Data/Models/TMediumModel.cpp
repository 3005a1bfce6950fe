// TMediumModel: name, location, aliased flag and identifier of a medium, its parent shelf and its copies.
#include "Data/Models/TMediumModel.h"

#include "Data/Models/RelatedModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/TGenericContainer.h"
#include "Data/TMedium.h"
#include "Os/Utils/TValueObject.h"

// Gives access to a persistent medium through guarded reads and writes, and reports each change to
// the listeners. Name, location and aliased flag live in the medium itself, while the identifier
// lives in its default property object. The setters follow one order: read the old value, write,
// then fire with old and new, so a listener that reads back meets the written state.
TLDATA_IMPLEMENT_MODEL_CLASS(TMediumModel, TDispatchNodeRefModel, T_MEDIUM_MODEL_NAME)

TMediumModel::TMediumModel(TMedium* medium) : TDispatchNodeRefModel(medium) {}

TMedium* TMediumModel::getDBMedium() { return static_cast<TMedium*>(dbObject()); }

int TMediumModel::copyInto(TObjectModel* target) {
  const int result = TDispatchNodeRefModel::copyInto(target);
  auto* medium = dynamic_cast<TMediumModel*>(target);
  // A failed base copy leaves the name alone; a target that is no medium keeps just what the base
  // copied.
  if (result != 0 || !medium) return result;
  medium->setName(getName());
  // Goes through the setter, so the target fires an event only if it was an alias before.
  medium->setAliased(false);
  return result;
}

CString TMediumModel::getName() {
  return tldata::readGuarded(CString(), [&] { return getDBMedium()->getName(); });
}

void TMediumModel::setName(CString name) {
  const CString old = getName();
  tldata::updateGuarded([&] { getDBMedium()->setName(name); });
  firePropertyChange(T_SET_NAME_PROPERTY, (LPCSTR)old, (LPCSTR)name);
}

float TMediumModel::getLocation() {
  return tldata::readGuarded(-1.0f, [&] { return getDBMedium()->getLocation(); });
}

void TMediumModel::setLocation(float location) {
  // Both boxes live on this stack frame, so a listener may use the pointers only while the event
  // runs.
  TFloat old(getLocation());
  tldata::updateGuarded([&] { getDBMedium()->setLocation(location); });
  TFloat now(location);
  firePropertyChange(T_SET_LOCATION_PROPERTY, static_cast<void*>(&old), static_cast<void*>(&now));
}

bool TMediumModel::isAliased() {
  return tldata::readGuarded(false, [&] { return getDBMedium()->isAliased(); });
}

void TMediumModel::setAliased(bool aliased) {
  if (isAliased() == aliased) return;
  tldata::updateGuarded([&] { getDBMedium()->setAliased(aliased); });
  // The early return has ruled out equal values, so the old flag must be the opposite of the new
  // one.
  TBoolean old(!aliased), now(aliased);
  firePropertyChange(T_SET_IS_ALIASED_PROPERTY, static_cast<void*>(&old), static_cast<void*>(&now));
}

CString TMediumModel::getIdentifier() {
  CString identifier;
  TModelPtr<TPropertyObjectModel> defaults;
  // Attach takes over the reference that getDefaultProperty returned, and the smart pointer
  // releases it on return.
  defaults.Attach(getDefaultProperty(false));
  if (defaults) defaults->getString(kIdentifierField, identifier);
  return identifier;
}

void TMediumModel::setIdentifier(CString identifier) {
  const CString old = getIdentifier();
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(getDefaultProperty(true));
  if (defaults) defaults->putString(kIdentifierField, identifier);
  firePropertyChange(T_SET_IDENTIFIER_PROPERTY, (LPCSTR)old, (LPCSTR)identifier);
}

TMediaContainerModel* TMediumModel::getParent() {
  return tldata::readModel<TMediaContainerModel>(T_MEDIA_CONTAINER_MODEL_NAME, [&] { return getDBMedium()->getParent(); });
}
