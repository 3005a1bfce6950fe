// Umbrella header of the class library: include this where code used the class library's main header.
#pragma once
#include "Platform/Win32/Windows.h"
#include "Platform/Mfc/CArchive.h"
#include "Platform/Mfc/CFile.h"
#include "Platform/Mfc/CRect.h"
#include "Platform/Mfc/CString.h"
#include "Platform/Mfc/CTime.h"
#include "Platform/Mfc/Collections.h"
#include "Platform/Mfc/Exceptions.h"
#include "Platform/Mfc/Object.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/Mfc/WinApp.h"
