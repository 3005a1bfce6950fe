// The run-time classes of the up-down and date-and-time control classes.
#include "Platform/MfcWin/AfxDateTime.h"

IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CDateTimeCtrl, CWnd)
