// Boxes for the small values that travel in property-change events and model getters.
#pragma once
#include "Platform/Mfc/CString.h"
#include "Platform/Mfc/Object.h"

// Wraps small values in CObject-derived boxes, so that they can be handed over as objects. The
// scalar boxes take their value at construction, offer no setter, and give it back through a
// conversion operator or as text. TPoint differs: its coordinates are public and its compound
// operators change them in place.
class TObject : public CObject {
 public:
  TObject() = default;
};

class TBoolean : public CObject {
 public:
  explicit TBoolean(unsigned char value) : m_value(value) {}
  // Returns the stored byte as it is: 2 stays 2, although its text is "TRUE".
  operator int() const { return m_value; }
  CString stringValue() const;

 private:
  unsigned char m_value;
};

class TDoubleWord : public CObject {
 public:
  explicit TDoubleWord(uint32_t value) : m_value(value) {}
  operator unsigned long() const { return m_value; }
  CString stringValue() const;

 private:
  uint32_t m_value;
};

class TFloat : public CObject {
 public:
  explicit TFloat(float value) : m_value(value) {}
  operator float() const { return m_value; }
  CString stringValue() const;

 private:
  float m_value;
};

class TInteger : public CObject {
 public:
  explicit TInteger(int value) : m_value(value) {}
  operator int() const { return m_value; }
  CString stringValue() const;

 private:
  int32_t m_value;
};

class TPoint : public CObject {
 public:
  TPoint() : x(0), y(0) {}
  TPoint(const TPoint& other) : CObject(), x(other.x), y(other.y) {}
  TPoint(int px, int py) : x(px), y(py) {}

  operator POINT() const { return POINT{x, y}; }
  // Index 0 gives x; any other index, negative ones included, gives y.
  int operator[](int index) const { return index ? y : x; }
  void operator+=(const TPoint& p) { x += p.x, y += p.y; }
  void operator-=(const TPoint& p) { x -= p.x, y -= p.y; }
  void operator*=(int16_t factor) { x *= factor, y *= factor; }
  // Integer division drops the fraction toward zero: (7, -7) divided by 2 becomes (3, -3). The
  // divisor must not be 0.
  void operator/=(int16_t divisor) { x /= divisor, y /= divisor; }
  TPoint operator+(const TPoint& p) const { return TPoint(x + p.x, y + p.y); }
  TPoint operator-(const TPoint& p) const { return TPoint(x - p.x, y - p.y); }
  TPoint operator-() const { return TPoint(-x, -y); }
  unsigned char operator==(const TPoint& p) const { return x == p.x && y == p.y; }
  unsigned char operator!=(const TPoint& p) const { return x != p.x || y != p.y; }
  void operator=(const TPoint& p) { x = p.x, y = p.y; }

  int32_t x;
  int32_t y;
};
