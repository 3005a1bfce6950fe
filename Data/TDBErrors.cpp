// The exception built from a caught engine failure.
#include "Data/TDBErrors.h"

#include "Engine/vl_err.h"

TException* makeDBException(const vl_vlt::vl_err& error, const TErrorCode& pair, const char* heading) {
  const char* report = error.get_report();
  CString text;
  if (heading) {
    text = heading;
    text += "\n";
  }
  text += report ? report : "";
  return new TException(pair, text);
}
