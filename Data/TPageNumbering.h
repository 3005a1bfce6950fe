// TPageNumbering: the number of an entry of a chapter with the type that says how it is counted and shown.
#pragma once
#include "Platform/Mfc/CString.h"
#include "Platform/Mfc/Object.h"

// A value that may also live in database memory, so every accessor opens a fault-handler scope.
class TPageNumbering : public CObject {
 public:
  enum { DECIMAL = 1, ROMAN = 2 };

  TPageNumbering();
  explicit TPageNumbering(int number);
  // Neither value is checked: an unknown type only shows as "Error".
  TPageNumbering(int number, int type);
  TPageNumbering(const TPageNumbering& other);
  ~TPageNumbering() override;

  int getNumber() const;
  void setNumber(int number);
  int getType() const;
  void setType(int type);

  unsigned char operator==(TPageNumbering other) const;
  unsigned char operator!=(TPageNumbering other) const;
  void operator=(TPageNumbering other);
  operator int() const { return getNumber(); }

  // "%d" for decimal, roman numerals for roman, "Error" for any other type.
  CString toString() const;

 private:
  static CString decimalToRoman(int number);

  int m_number;
  int m_type;
};
