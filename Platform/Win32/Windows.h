// Umbrella header of the Win32 stand-ins: include this where code used the system's windows header.
#pragma once
#include "Platform/Win32/WinTypes.h"
#include "Platform/Win32/LastError.h"
#include "Platform/Win32/Registry.h"
#include "Platform/Win32/Locale.h"
#include "Platform/Win32/Handles.h"
#include "Platform/Win32/Files.h"
#include "Platform/Win32/Text.h"
#include "Platform/Win32/Sync.h"
#include "Platform/Win32/Threads.h"
#include "Platform/Win32/Time.h"
#include "Platform/Win32/Kernel.h"
