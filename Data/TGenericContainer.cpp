// The containers' children, their media with the lookups by location and by key, and the shelf's colour.
#include "Data/TGenericContainer.h"

#include <cmath>
#include <memory>

#include "Data/FaultScope.h"
#include "Data/LibraryLists.h"
#include "Data/TDBStringToPtrHashTable.h"
#include "Data/TMedium.h"

using tldata::guarded;

namespace {

// Implements the tree's containers on persistent arrays of bare pointers. Child containers are
// found by a linear search on their location, media by a search on their float location or through
// a key map that is created when first needed. Each medium removal ends in removeMediumEntry,
// which keeps the array and the key map in step. Parent links are separate fields, so code that
// moves an object has to set them as well. Results kept outside the guarded block survive a
// failure later in it.
TGenericContainer* childAt(TDBPtrArray* children, int location, int* index = nullptr) {
  const int size = children ? children->getSize() : 0;
  for (int i = 0; i < size; ++i) {
    auto* child = static_cast<TGenericContainer*>(children->getAt(i));
    if (child && child->getLocation() == location) {
      if (index) *index = i;
      return child;
    }
  }
  return nullptr;
}

}  // namespace

TLDATA_IMPLEMENT_DBCLASS(TGenericContainer, TDispatchNodeRef)

TGenericContainer::TGenericContainer() { m_children = DB_CREATE_OBJECT_IN_SAME_DB_AS(this, TDBPtrArray); }

TGenericContainer::~TGenericContainer() noexcept(false) {
  // Releases the array alone; the children it lists are left as they are.
  guarded([&] { tldata::destroyOwned(m_children); });
}

TGenericContainer* TGenericContainer::addContainer(TGenericContainer* child, int location) {
  TGenericContainer* earlier = nullptr;
  guarded([&] {
    if (!child || !m_children) return;
    // Looked up before the add, since afterwards a free location would give the new child itself.
    // With A at 3, adding B at 3 answers A, and a later search at 3 still finds A because it comes
    // first.
    earlier = getContainerAt(location);
    m_children->add(child);
    child->setLocation(location);
  });
  return earlier;
}

void TGenericContainer::removeContainerAt(int location) {
  guarded([&] {
    int index = -1;
    if (childAt(m_children, location, &index)) m_children->removeAt(index);
  });
}

TGenericContainer* TGenericContainer::getContainerAt(int location) {
  return guarded<TGenericContainer*>(nullptr, [&] { return childAt(m_children, location); });
}

TDBPtrArrayIterator* TGenericContainer::getContainers() {
  return guarded<TDBPtrArrayIterator*>(nullptr, [&] { return tldata::iterate(m_children); });
}

int TGenericContainer::getContainerCount() {
  return guarded(0, [&] { return m_children ? m_children->getSize() : 0; });
}

TGenericContainer* TGenericContainer::getParent() {
  return guarded<TGenericContainer*>(nullptr, [&] { return m_parent; });
}

void TGenericContainer::setParent(TGenericContainer* parent) {
  guarded([&] { m_parent = parent; });
}

CString TGenericContainer::getName() {
  return guarded(CString(), [&] { return m_name.getText(); });
}

void TGenericContainer::setName(CString name) {
  guarded([&] { m_name = name; });
}

int TGenericContainer::getLocation() {
  return guarded(-1, [&] { return m_location; });
}

void TGenericContainer::setLocation(int location) {
  guarded([&] { m_location = location; });
}

TLDATA_IMPLEMENT_DBCLASS(TMediaCase, TGenericContainer)

TMediaCase::TMediaCase() {}
TMediaCase::~TMediaCase() noexcept(false) {}

TLDATA_IMPLEMENT_DBCLASS(TMediaContainer, TGenericContainer)

TMediaContainer::TMediaContainer() { m_media = DB_CREATE_OBJECT_IN_SAME_DB_AS(this, TDBPtrArray); }

TMediaContainer::~TMediaContainer() noexcept(false) {
  guarded([&] {
    tldata::destroyOwned(m_media);
    tldata::destroyOwned(m_keys);
  });
}

void TMediaContainer::addMedium(TMedium* medium, CString key) {
  guarded([&] {
    if (!medium || !m_media) return;
    // A parent destroyed before its media (a shelf leaves its books behind) is not asked.
    TMediaContainer* holder = medium->getParent();
    // Leaving the old holder first keeps the medium from being listed twice. It also drops the
    // medium's first key there, so adding it again to this container with an empty key leaves it
    // without that key.
    if (isLiveDBObject(holder)) holder->removeMedium(medium, true);
    m_media->add(medium);
    // Must follow the removal, which sets the parent to null.
    medium->setParent(this);
    if (key.IsEmpty()) return;
    // Tested only now because the removal above may have destroyed this container's map along with
    // its last key.
    if (!m_keys) m_keys = DB_CREATE_OBJECT_IN_SAME_DB_AS(this, TDBStringToPtrHashTable);
    // If the key named another medium, that one stays in the array and is just no longer found by
    // this key.
    m_keys->setAt(key, medium);
  });
}

TMedium* TMediaContainer::removeMedium(TMedium* medium, bool clearParent) {
  return guarded<TMedium*>(nullptr, [&]() -> TMedium* {
    if (!medium) return nullptr;
    // The medium is answered even when this container did not hold it, and clearParent applies
    // then too.
    removeMediumEntry(medium);
    if (clearParent) medium->setParent(nullptr);
    return medium;
  });
}

TMedium* TMediaContainer::removeMediumAt(float location, float tolerance) {
  TMedium* found = nullptr;
  guarded([&] {
    found = getMediumAtLocation(location, tolerance);
    if (found) removeMediumEntry(found);
  });
  return found;
}

TMedium* TMediaContainer::removeMediumClosestTo(float location) {
  TMedium* found = nullptr;
  guarded([&] {
    found = getMediumClosestTo(location);
    if (found) removeMediumEntry(found);
  });
  return found;
}

int TMediaContainer::getMediumCount() {
  return guarded(0, [&] { return m_media ? m_media->getSize() : 0; });
}

TMedium* TMediaContainer::getMediumAt(int index) {
  return guarded<TMedium*>(nullptr, [&] { return m_media ? static_cast<TMedium*>(m_media->getAt(index)) : nullptr; });
}

TMedium* TMediaContainer::getMediumAtLocation(float location, float tolerance) {
  TMedium* found = nullptr;
  guarded([&] {
    // The sign of the tolerance does not matter: location 2.0 with 0.5 or -0.5 accepts 1.5 to 2.5.
    const float t = std::fabs(tolerance);
    const int size = getMediumCount();
    for (int i = 0; i < size && !found; ++i) {
      TMedium* medium = getMediumAt(i);
      const float m = medium ? medium->getLocation() : 0.0f;
      if (medium && location - t <= m && m <= location + t) found = medium;
    }
  });
  return found;
}

TMedium* TMediaContainer::getMediumClosestTo(float location) {
  TMedium* best = nullptr;
  guarded([&] {
    // Starting at 2.0 makes it an exclusive limit: a medium exactly 2.0 away is not found.
    float bestDistance = 2.0f;
    const int size = getMediumCount();
    for (int i = 0; i < size; ++i) {
      TMedium* medium = getMediumAt(i);
      if (!medium) continue;
      const float distance = std::fabs(medium->getLocation() - location);
      // A tie keeps the earlier medium: for location 2.0 and media at 1.0, 5.0 and 3.0, the
      // distances are 1.0, 3.0 and 1.0, and the one at 1.0 is answered.
      if (distance >= bestDistance) continue;
      bestDistance = distance;
      best = medium;
      // Nothing can be closer than an exact match, so the search ends.
      if (distance == 0.0f) return;
    }
  });
  return best;
}

TDBPtrArrayIterator* TMediaContainer::getMediums() {
  return guarded<TDBPtrArrayIterator*>(nullptr, [&] { return tldata::iterate(m_media); });
}

TMedium* TMediaContainer::findMediumByKey(CString key) {
  return guarded<TMedium*>(nullptr, [&]() -> TMedium* {
    if (key.IsEmpty() || !m_keys) return nullptr;
    return static_cast<TMedium*>(m_keys->lookup(key));
  });
}

void TMediaContainer::removeMediumEntry(TMedium* medium) {
  guarded([&] {
    if (m_media) m_media->remove(medium);
    if (!m_keys) return;
    // The map goes only from key to medium, so finding the key of a medium means walking the keys
    // and looking each one up.
    std::unique_ptr<TDBStringToPtrKeyIterator> keys(m_keys->createKeysIterator());
    while (keys->hasMoreElements()) {
      const CString key = keys->nextElement();
      if (m_keys->lookup(key) != medium) continue;
      m_keys->removeKey(key);
      break;
    }
    // An empty map is given up at once, which keeps the rule that the map exists only while a key
    // is recorded; addMedium creates a new one when needed.
    if (m_keys->isEmpty()) tldata::destroyOwned(m_keys);
  });
}

TLDATA_IMPLEMENT_DBCLASS(TMediaShelf, TMediaContainer)

TMediaShelf::TMediaShelf() {}
TMediaShelf::~TMediaShelf() noexcept(false) {}

int TMediaShelf::getColor() {
  // A failed read gives -1, which differs from the colour 7 of a new shelf.
  return guarded(-1, [&] { return m_color; });
}

void TMediaShelf::setColor(int color) {
  guarded([&] { m_color = color; });
}
