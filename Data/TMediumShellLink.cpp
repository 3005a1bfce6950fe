// TMediumShellLink's medium and the store's array of links.
#include "Data/TMediumShellLink.h"

#include "Data/FaultScope.h"
#include "Data/LibraryLists.h"

using tldata::guarded;

TLDATA_IMPLEMENT_DBCLASS(TMediumShellLink, TDBObject)

TMediumShellLink::TMediumShellLink() {}
TMediumShellLink::~TMediumShellLink() noexcept(false) {}

TMedium* TMediumShellLink::getMedium() {
  return guarded<TMedium*>(nullptr, [&] { return m_medium; });
}

void TMediumShellLink::setMedium(TMedium* medium) {
  guarded([&] { m_medium = medium; });
}

TLDATA_IMPLEMENT_DBCLASS(TMediumShellLinksStore, TDBObject)

TMediumShellLinksStore::TMediumShellLinksStore() { m_links = DB_CREATE_OBJECT_IN_SAME_DB_AS(this, TDBPtrArray); }

TMediumShellLinksStore::~TMediumShellLinksStore() noexcept(false) {
  // The array goes with the store; the links in it are left to their owners.
  guarded([&] { tldata::destroyOwned(m_links); });
}

void TMediumShellLinksStore::addLink(TMediumShellLink* link) {
  // addOnce keeps a link that is already listed from being entered again, so one removeLink is
  // enough to take it out.
  guarded([&] { tldata::addOnce(m_links, link); });
}

void TMediumShellLinksStore::removeLink(TMediumShellLink* link) {
  guarded([&] {
    // Both checks are needed: the link may be null, and a store built with the probe tag has no
    // array.
    if (link && m_links) m_links->remove(link);
  });
}

TDBPtrArrayIterator* TMediumShellLinksStore::getLinks() {
  // Makes a new iterator on each call.
  return guarded<TDBPtrArrayIterator*>(nullptr, [&] { return tldata::iterate(m_links); });
}
