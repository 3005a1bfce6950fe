// Texts of the language packs that models show, with the English text used when no pack has them.
#pragma once
#include "Os/Utils/TGlobalResource.h"
#include "Platform/Mfc/CString.h"
#include "Resources/ResourceIds.h"

namespace tldata {

inline CString packText(unsigned id, const char* fallback) {
  CString text;
  if (!TLLoadString(id, text) || text.IsEmpty()) return CString(fallback);
  return text;
}

}  // namespace tldata
