// The program's exception class, thrown and caught by pointer; the data layer throws it with family 2000.
#pragma once
#include "Platform/Mfc/CString.h"

class TException {
 public:
  TException() : m_family(0), m_code(0) {}
  TException(int family, int code, const CString& text) : m_text(text), m_family(family), m_code(code) {}
  TException(int family, int code, LPCSTR text) : m_text(text), m_family(family), m_code(code) {}

  const CString& getText() const { return m_text; }
  int getFamily() const { return m_family; }
  int getCode() const { return m_code; }

  CString m_text;
  int m_family;
  int m_code;
};
