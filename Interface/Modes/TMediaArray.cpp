// TMediaArray and TSortedBookArray: a shelf's media and book windows kept in order of their locations.
#include "Interface/Modes/TMediaArray.h"

#include <algorithm>

#include "Data/Models/TMediumModel.h"
#include "Interface/Modes/TBookIcon.h"

// Keeps a shelf's media sorted by location and makes room for another one. Locations are fractions
// of the shelf from 0 to 1 while widths are pixels; I2F and F2I convert through m_maxWidth, which
// must therefore be nonzero before any location is worked out. makeSpace joins the parts: it finds
// the neighbours of a point, pushes them right and then left, and returns a location. The shifts
// write straight to the models, but the new medium itself is entered only by addMedium.
TMediaArray::TMediaArray(int maxWidth) { setMaxWidth(maxWidth); }

void TMediaArray::setMaxWidth(int width) { m_maxWidth = m_freeWidth = width; }

TMediumModel* TMediaArray::getMediumModelAt(int index) {
  Entry* entry = entryAt(index);
  return entry ? entry->medium : nullptr;
}

int TMediaArray::getWidthAt(int index) {
  Entry* entry = entryAt(index);
  return entry ? entry->width : 0;
}

float TMediaArray::locationAt(int index) { return entryAt(index)->medium->getLocation(); }

float TMediaArray::endAt(int index) { return locationAt(index) + I2F(entryAt(index)->width); }

void TMediaArray::addMedium(TMediumModel* medium, int width) {
  medium->addRef();
  auto* entry = new Entry{width, medium};
  m_freeWidth -= width;
  const float location = medium->getLocation();
  for (int i = 0; i < getSize(); ++i) {
    if (locationAt(i) > location) {
      insertAt(i, entry);
      return;
    }
  }
  add(entry);
}

void TMediaArray::removeMedium(TMediumModel* medium) {
  for (int i = 0; i < getSize(); ++i) {
    if (entryAt(i)->medium == medium) {
      removeMediumAt(i);
      return;
    }
  }
}

void TMediaArray::removeMediumAt(int index) {
  Entry* entry = entryAt(index);
  if (!entry) return;
  removeAt(index);
  m_freeWidth += entry->width;
  entry->medium->release();
  delete entry;
}

// A medium standing exactly at x counts as the right neighbour. With locations 0.1, 0.4 and 0.7, x
// = 0.4 gives 0 here and 1 from getIndexRightBook.
int TMediaArray::getIndexLeftBook(float x) {
  if (getSize() == 0) return -1;
  for (int i = 0; i < getSize(); ++i)
    if (x <= locationAt(i)) return i - 1;
  return getSize() - 1;
}

int TMediaArray::getIndexRightBook(float x) {
  for (int i = 0; i < getSize(); ++i)
    if (x <= locationAt(i)) return i;
  return -1;
}

// The pixels left over if everything from x on were pushed against the right end. On a shelf of
// 256 pixels with x = 0.5 and 64 pixels of media there, (0.5 - 0.25) * 256 gives 64.
int TMediaArray::getRightFreeSpace(float x) {
  float taken = 0;
  for (int i = 0; i < getSize(); ++i)
    if (locationAt(i) >= x) taken += I2F(entryAt(i)->width);
  return F2I((1.0f - x) - taken);
}

int TMediaArray::getLeftFreeSpace(float x) {
  float taken = 0;
  for (int i = 0; i < getSize(); ++i)
    if (locationAt(i) < x) taken += I2F(entryAt(i)->width);
  return F2I(x - taken);
}

// Each neighbour on the right moves only as far as the one before it now reaches.
int TMediaArray::shiftRightBooks(int start, int amount) {
  // The shift may be smaller than the amount asked for, so callers must use the returned value.
  const int shift = std::min(amount, getRightFreeSpace(locationAt(start)));
  entryAt(start)->medium->setLocation(locationAt(start) + I2F(shift));
  for (int i = start + 1; i < getSize(); ++i)
    if (endAt(i - 1) > locationAt(i)) entryAt(i)->medium->setLocation(endAt(i - 1));
  return shift;
}

// The mirror of shiftRightBooks: it walks down from start, and each medium moves left only if the
// one after it now overlaps it.
int TMediaArray::shiftLeftBooks(int start, int amount) {
  const int shift = std::min(amount, getLeftFreeSpace(locationAt(start)));
  entryAt(start)->medium->setLocation(locationAt(start) - I2F(shift));
  for (int i = start - 1; i >= 0; --i)
    if (endAt(i) > locationAt(i + 1)) entryAt(i)->medium->setLocation(locationAt(i + 1) - I2F(entryAt(i)->width));
  return shift;
}

// Room is taken on the right first, as far as the right neighbours can move, and the rest on the left.
float TMediaArray::makeSpace(float x, int need) {
  // The comparison is strict: a need of 100 with exactly 100 pixels free is refused, before any
  // neighbour has moved.
  if (!enoughSpace(need)) return -1.0f;
  float pos = x;
  const int left = getIndexLeftBook(x);
  const int right = getIndexRightBook(x);
  int remaining = need;
  if (left != -1 && x <= endAt(left)) pos = endAt(left);
  if (right != -1) {
    const int gap = F2I(locationAt(right) - pos);
    if (gap >= need) return pos;
    remaining = need - gap;
    remaining -= shiftRightBooks(right, remaining);
  } else if (F2I(1.0f - pos) >= need) {
    return pos;
  }
  if (remaining <= 0) return pos;
  if (left == -1) return pos - I2F(remaining);
  // The left neighbour moves only when the gap before it cannot hold the rest.
  const int leftGap = F2I(pos - endAt(left));
  if (remaining <= leftGap) return pos - I2F(remaining);
  // On a shelf of 256 pixels, take media at 0.25 (64 wide) and 0.625 (96 wide), x = 0.5 and a need
  // of 64. The gap gives 32 and the right medium cannot move, so the left one shifts by 32 to
  // 0.125. Its new end, 0.375, is the result.
  shiftLeftBooks(left, remaining - leftGap);
  return endAt(left);
}

// The order is settled at insertion; a location changed later does not move the window within the
// array.
void TSortedBookArray::insertSorted(TBookIcon* icon) {
  const float location = icon->getModel()->getLocation();
  for (int i = 0; i < getSize(); ++i) {
    if (static_cast<TBookIcon*>(getAt(i))->getModel()->getLocation() > location) {
      insertAt(i, icon);
      return;
    }
  }
  add(icon);
}
