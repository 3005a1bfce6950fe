// The library's system books by kind (preferences 0, catalog 1, surf 2, help 3), for the main window's commands.
#pragma once
#include "Data/Models/TBookModel.h"
#include "Data/Models/TModelPtr.h"
#include "Interface/Main/TLGui.h"

// The system book of that kind in the library of the running program; null when it has none.
TLGUI_API TModelPtr<TBookModel> GetSystemBook(int kind);
// The kind of a system book; -1 for any other book and for none.
TLGUI_API int GetSystemBookKind(TBookModel* book);
