// Text forms of the value boxes, in the C locale.
#include "Os/Utils/TValueObject.h"


CString TBoolean::stringValue() const { return CString(m_value ? "TRUE" : "FALSE"); }

CString TDoubleWord::stringValue() const {
  CString text;
  text.Format("%X", m_value);
  return text;
}

CString TFloat::stringValue() const {
  CString text;
  text.Format("%f", static_cast<double>(m_value));
  return text;
}

CString TInteger::stringValue() const {
  CString text;
  text.Format("%d", m_value);
  return text;
}
