// The numbered scratch folders that import and export jobs share under the program's temporary folder.
#pragma once
#include "Platform/Mfc/CString.h"

namespace tlshare {

// The first of 0, 1, 2 … that names nothing yet under the temporary folder, made at once (mode
// 0700) so that two jobs never take the same one; with a trailing separator. False when no
// folder can be made.
bool makeScratchFolder(CString& folder);

}  // namespace tlshare
