// The class library's message box, captioned with the application's name.
#pragma once
#include "Platform/Win32/HeadlessUi.h"

int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT textId, UINT type = MB_OK, UINT helpId = UINT(-1));
