// TMediaArray and TSortedBookArray: a shelf's media and book windows kept in order of their locations.
#pragma once
#include "Collections/TLockedArray.h"
#include "Interface/Main/TLGui.h"

class TBookIcon;
class TMediumModel;

// The media of a shelf with the pixels each takes; it knows the free width and makes room for a new medium by
// pushing its neighbours aside. Locations are read from the models each time, never stored here.
class TLGUI_API TMediaArray : public TPtrArray {
 public:
  explicit TMediaArray(int maxWidth = 0);
  // Entries still present are neither freed nor released: their owner empties the array first.
  ~TMediaArray() override = default;

  // Forgets the widths counted so far.
  void setMaxWidth(int width);
  int getMaxWidth() const { return m_maxWidth; }
  int getFreeWidth() const { return m_freeWidth; }
  bool enoughSpace(int width) const { return width < m_freeWidth; }
  TMediumModel* getMediumModelAt(int index);
  int getWidthAt(int index);
  // Holds a reference on the medium; equal locations keep the order of addition.
  void addMedium(TMediumModel* medium, int width);
  void removeMedium(TMediumModel* medium);
  void removeMediumAt(int index);
  // Where a medium of that width can stand near x, after shifting neighbours; -1 when the shelf lacks the room.
  float makeSpace(float x, int need);

  int getIndexLeftBook(float x);
  int getIndexRightBook(float x);
  int getLeftFreeSpace(float x);
  int getRightFreeSpace(float x);
  int shiftLeftBooks(int start, int amount);
  int shiftRightBooks(int start, int amount);
  int F2I(float fraction) const { return static_cast<int>(static_cast<float>(m_maxWidth) * fraction); }
  float I2F(int pixels) const { return static_cast<float>(pixels) / static_cast<float>(m_maxWidth); }

 private:
  struct Entry {
    int width;
    TMediumModel* medium;
  };
  Entry* entryAt(int index) { return static_cast<Entry*>(getAt(index)); }
  float locationAt(int index);
  float endAt(int index);

  int m_maxWidth = 0;
  int m_freeWidth = 0;
};

// A shelf's book windows (not owned) in order of their models' locations.
class TLGUI_API TSortedBookArray : public TPtrArray {
 public:
  ~TSortedBookArray() override = default;
  // After every window at an equal location.
  void insertSorted(TBookIcon* icon);
};
