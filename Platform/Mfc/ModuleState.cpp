// Module state of the class library: resource handles and the string-loading order.
#include "Platform/Mfc/CString.h"

BOOL CString::LoadString(UINT id) {
  (void)id;
  Empty();
  return FALSE;
}
