// Texts of the language packs that models show, with the English text used when no pack has them.
#pragma once
#include "Os/Utils/TGlobalResource.h"
#include "Platform/Mfc/CString.h"

namespace tldata {

// Identifiers of the titles the chapter models take from the language pack.
inline constexpr unsigned kIndexTitleId = 591;
inline constexpr unsigned kThesaurusTitleId = 592;
inline constexpr unsigned kSummaryTitleId = 603;

inline CString packText(unsigned id, const char* fallback) {
  CString text;
  if (!TLLoadString(id, text) || text.IsEmpty()) return CString(fallback);
  return text;
}

}  // namespace tldata
