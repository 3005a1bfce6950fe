// The language-pack texts of the book exchange, by number.
#pragma once
#include "Platform/Mfc/CString.h"
#include "Resources/ResourceIds.h"

namespace tlshare {

// The text of the pack chain with its inserts; empty when no pack has it.
CString exchangeText(unsigned id);
CString exchangeText(unsigned id, const CString& insert);
CString exchangeText(unsigned id, const CString& first, const CString& second);

}  // namespace tlshare
