// TDBString: the persistent string's operations, each inside a fault-handler scope.
#include "Data/TDBString.h"

#include <cstring>

#include "Engine/virtual_memory.h"
#include "Engine/vl_err.h"

using vl_vlt::_VKR_fault_handler;
using vl_vlt::vl_err;

TDBString::TDBString() {}

TDBString::TDBString(LPCSTR text) {
  _VKR_fault_handler scope;
  try {
    CVLTString::operator=(text);
  } catch (vl_err& e) {
    e.print();
  }
}

TDBString::TDBString(const CString& text) : TDBString(static_cast<LPCSTR>(text)) {}

// The text is released here, inside the scope; the base then finds the empty string.
TDBString::~TDBString() {
  _VKR_fault_handler scope;
  try {
    Empty();
  } catch (vl_err& e) {
    e.print();
  }
}

const TDBString& TDBString::operator=(const CString& text) {
  _VKR_fault_handler scope;
  try {
    CVLTString::operator=(static_cast<LPCSTR>(text));
  } catch (vl_err& e) {
    e.print();
  }
  return *this;
}

bool TDBString::operator==(const CString& text) const {
  _VKR_fault_handler scope;
  try {
    return GetLength() == text.GetLength() &&
           std::memcmp(_get_data(), static_cast<LPCSTR>(text), size_t(GetLength())) == 0;
  } catch (vl_err& e) {
    e.print();
    return false;
  }
}

CString TDBString::getText() const {
  _VKR_fault_handler scope;
  try {
    return CString(_get_data(), GetLength());
  } catch (vl_err& e) {
    e.print();
    return CString();
  }
}
