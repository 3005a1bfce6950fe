// The program's exception class, thrown and caught by pointer; the data layer throws it with family 2000.
#pragma once
#include "Platform/Mfc/CString.h"

// The (family, code) pair that names one failure; readers compare whole pairs.
struct TErrorCode {
  int family;
  int code;

  constexpr bool operator==(const TErrorCode& other) const = default;
};

class TException {
 public:
  TException() : m_family(0), m_code(0) {}
  TException(int family, int code, const CString& text) : m_text(text), m_family(family), m_code(code) {}
  TException(int family, int code, LPCSTR text) : m_text(text), m_family(family), m_code(code) {}
  TException(const TErrorCode& pair, const CString& text) : TException(pair.family, pair.code, text) {}
  TException(const TErrorCode& pair, LPCSTR text) : TException(pair.family, pair.code, text) {}
  explicit TException(const TErrorCode& pair) : TException(pair.family, pair.code, "") {}

  const CString& getText() const { return m_text; }
  int getFamily() const { return m_family; }
  int getCode() const { return m_code; }
  TErrorCode getErrorCode() const { return {m_family, m_code}; }
  bool is(const TErrorCode& pair) const { return getErrorCode() == pair; }

  CString m_text;
  int m_family;
  int m_code;
};
