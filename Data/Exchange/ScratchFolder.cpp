// Numbered scratch folders: the number is taken by making the folder, so a name taken meanwhile moves to the next.
#include "Data/Exchange/ScratchFolder.h"

#include <sys/stat.h>

#include <cerrno>

#include "Os/Utils/TSystemInfo.h"

namespace tlshare {

bool makeScratchFolder(CString& folder) {
  CString parent = TSystemInfo::GetTempPathA();
  if (parent.IsEmpty()) return false;
  if (parent.Right(1) != "/") parent += "/";
  for (int n = 0; n < 1000000; ++n) {
    CString candidate;
    candidate.Format("%s%d", (LPCSTR)parent, n);
    if (mkdir(candidate, 0700) == 0) {
      folder = candidate + "/";
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace tlshare
