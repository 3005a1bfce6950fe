// The containers of the library's tree: TGenericContainer, TMediaCase, TMediaContainer and TMediaShelf.
#pragma once
#include "Data/TDispatchNode.h"

class TDBPtrArray;
class TDBPtrArrayIterator;
class TDBStringToPtrHashTable;
class TMedium;

// A node of the library's tree with its child containers in the order they were added.
// It owns its child array and strings, not the children. Callers hold a transaction of the
// library database.
class TGenericContainer : public TDispatchNodeRef {
  TLDATA_DECLARE_DBCLASS(TGenericContainer)

 public:
  static constexpr int kNewLocation = 555;

  TGenericContainer();
  explicit TGenericContainer(TDBProbeTag tag) : TDispatchNodeRef(tag) {}
  ~TGenericContainer() noexcept(false) override;

  // Appends child at location and answers the child that held the location before (which
  // stays, and stays the one found there). The child's parent is the caller's business.
  TGenericContainer* addContainer(TGenericContainer* child, int location);
  // Takes out the first child at location; it keeps its parent and location.
  void removeContainerAt(int location);
  // The first child in array order at location.
  TGenericContainer* getContainerAt(int location);
  // The caller deletes it.
  TDBPtrArrayIterator* getContainers();
  int getContainerCount();

  TGenericContainer* getParent();
  void setParent(TGenericContainer* parent);
  CString getName();
  void setName(CString name);
  // -1 when it cannot be read.
  int getLocation();
  void setLocation(int location);

 private:
  friend struct TLDataLayouts;
  TGenericContainer* m_parent = nullptr;
  TDBString m_name;
  int m_reserved = 0;
  int m_location = kNewLocation;
  TDBPtrArray* m_children = nullptr;
  TDBString m_reservedText;
};

class TMediaCase : public TGenericContainer {
  TLDATA_DECLARE_DBCLASS(TMediaCase)

 public:
  TMediaCase();
  explicit TMediaCase(TDBProbeTag tag) : TGenericContainer(tag) {}
  ~TMediaCase() noexcept(false) override;
};

// Holds media in the order they were added and finds them by their own (float) location;
// a medium may be recorded under a key. The key map exists exactly while a key is recorded.
// It owns its array and key map, not the media.
class TMediaContainer : public TGenericContainer {
  TLDATA_DECLARE_DBCLASS(TMediaContainer)

 public:
  TMediaContainer();
  explicit TMediaContainer(TDBProbeTag tag) : TGenericContainer(tag) {}
  ~TMediaContainer() noexcept(false) override;

  // Takes the medium from the container that holds it (this one included: it moves to the
  // end) and appends it; a non-empty key then names it, replacing what the key named.
  void addMedium(TMedium* medium, CString key);
  // Answers the medium passed; clearParent sets its parent back to null.
  TMedium* removeMedium(TMedium* medium, bool clearParent);
  // These two leave the removed medium's parent as it was.
  TMedium* removeMediumAt(float location, float tolerance);
  TMedium* removeMediumClosestTo(float location);
  int getMediumCount();
  // 0-based.
  TMedium* getMediumAt(int index);
  // The first medium within |tolerance| of location, bounds included.
  TMedium* getMediumAtLocation(float location, float tolerance);
  // The first medium at the smallest distance below 2.0.
  TMedium* getMediumClosestTo(float location);
  // The caller deletes it.
  TDBPtrArrayIterator* getMediums();
  TMedium* findMediumByKey(CString key);
  // Takes the medium out of the array and its first key out of the key map.
  void removeMediumEntry(TMedium* medium);

 private:
  friend struct TLDataLayouts;
  TDBPtrArray* m_media = nullptr;
  TDBStringToPtrHashTable* m_keys = nullptr;
};

class TMediaShelf : public TMediaContainer {
  TLDATA_DECLARE_DBCLASS(TMediaShelf)

 public:
  static constexpr int kNewColor = 7;

  TMediaShelf();
  explicit TMediaShelf(TDBProbeTag tag) : TMediaContainer(tag) {}
  ~TMediaShelf() noexcept(false) override;

  // -1 when it cannot be read.
  int getColor();
  void setColor(int color);

 private:
  friend struct TLDataLayouts;
  int m_color = kNewColor;
};
