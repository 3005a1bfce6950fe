// TPageNumbering: accessors inside fault-handler scopes, comparisons and the decimal and roman texts.
#include "Data/TPageNumbering.h"

#include "Data/FaultScope.h"

using tldata::guarded;

// Keeps a number together with its numbering type and turns the pair into decimal or roman text.
// The constructors all end in the two-argument one, which writes both fields inside one
// fault-handler scope. Comparison, copying and assignment go through the accessors, so an engine
// error there is met with the accessor's fallback value.
TPageNumbering::TPageNumbering() : TPageNumbering(0, DECIMAL) {}

TPageNumbering::TPageNumbering(int number) : TPageNumbering(number, DECIMAL) {}

TPageNumbering::TPageNumbering(int number, int type) {
  guarded([&] {
    m_number = number;
    m_type = type;
  });
}

TPageNumbering::TPageNumbering(const TPageNumbering& other) : TPageNumbering(other.getNumber(), other.getType()) {}

TPageNumbering::~TPageNumbering() = default;

int TPageNumbering::getNumber() const {
  return guarded(0, [&] { return m_number; });
}

void TPageNumbering::setNumber(int number) {
  guarded([&] { m_number = number; });
}

// 0 after an engine error: no valid type, so the text form answers "Error".
int TPageNumbering::getType() const {
  return guarded(0, [&] { return m_type; });
}

void TPageNumbering::setType(int type) {
  guarded([&] { m_type = type; });
}

unsigned char TPageNumbering::operator==(TPageNumbering other) const {
  return getNumber() == other.getNumber() && getType() == other.getType();
}

unsigned char TPageNumbering::operator!=(TPageNumbering other) const { return !(*this == other); }

// The argument is a copy, so assigning an object to itself is harmless. Number and type are
// written in two separate scopes.
void TPageNumbering::operator=(TPageNumbering other) {
  setNumber(other.getNumber());
  setType(other.getType());
}

CString TPageNumbering::toString() const {
  return guarded(CString("Error"), [&] {
    CString text;
    switch (m_type) {
      case DECIMAL:
        text.Format("%d", m_number);
        return text;
      case ROMAN:
        return decimalToRoman(m_number);
      default:
        return CString("Error");
    }
  });
}

// Takes the largest fitting pair again and again, so the table must stay in descending order: 1994
// gives M, CM, XC, IV. Zero and negative numbers give an empty text, and 4000 becomes MMMM.
CString TPageNumbering::decimalToRoman(int number) {
  static const struct {
    int value;
    const char* text;
  } kPairs[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
                {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
  CString text;
  for (const auto& pair : kPairs)
    while (number >= pair.value) {
      text += pair.text;
      number -= pair.value;
    }
  return text;
}
