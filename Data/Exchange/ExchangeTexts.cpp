// Loading and formatting the exchange's status texts.
#include "Data/Exchange/ExchangeTexts.h"

#include "Os/Utils/TGlobalResource.h"

namespace tlshare {

// Both overloads with inserts fetch their format here, so a missing text reaches them in a single
// form, the empty string.
CString exchangeText(unsigned id) {
  CString text;
  if (!TLLoadString(id, text)) text.Empty();
  return text;
}

CString exchangeText(unsigned id, const CString& insert) {
  const CString format = exchangeText(id);
  if (format.IsEmpty()) return format;
  CString text;
  // The cast is needed because the insert travels through a variable argument list, where a
  // CString object would not be converted.
  text.FormatMessage(format, (LPCSTR)insert);
  return text;
}

CString exchangeText(unsigned id, const CString& first, const CString& second) {
  const CString format = exchangeText(id);
  if (format.IsEmpty()) return format;
  CString text;
  text.FormatMessage(format, (LPCSTR)first, (LPCSTR)second);
  return text;
}

}  // namespace tlshare
