// TMediumShellLink, a link to one medium, and TMediumShellLinksStore, the set of such links of a library.
#pragma once
#include "Data/TDBObject.h"

class TDBPtrArray;
class TDBPtrArrayIterator;
class TMedium;

// The medium is not owned. Callers hold a transaction of the library database.
class TMediumShellLink : public TDBObject {
  TLDATA_DECLARE_DBCLASS(TMediumShellLink)

 public:
  TMediumShellLink();
  explicit TMediumShellLink(TDBProbeTag tag) : TDBObject(tag) {}
  ~TMediumShellLink() noexcept(false) override;

  TMedium* getMedium();
  void setMedium(TMedium* medium);

 private:
  friend struct TLDataLayouts;
  TMedium* m_medium = nullptr;
};

// Each link at most once, in the order added; the store owns its array, not the links.
class TMediumShellLinksStore : public TDBObject {
  TLDATA_DECLARE_DBCLASS(TMediumShellLinksStore)

 public:
  TMediumShellLinksStore();
  explicit TMediumShellLinksStore(TDBProbeTag tag) : TDBObject(tag) {}
  ~TMediumShellLinksStore() noexcept(false) override;

  // Null is ignored.
  void addLink(TMediumShellLink* link);
  void removeLink(TMediumShellLink* link);
  // The caller deletes it.
  TDBPtrArrayIterator* getLinks();

 private:
  friend struct TLDataLayouts;
  TDBPtrArray* m_links = nullptr;
};
