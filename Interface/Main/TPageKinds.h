// What kind of page a model is, as the main window's commands tell them apart: plain pages, pages with a special behaviour, property pages.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/Mfc/CString.h"

class TObjectModel;
class TPageModel;

// A page model itself, not a chapter, summary or other divider.
TLGUI_API bool IsPageModel(TPageModel* page);
// A page model without the special behaviour of author pages, indexes and summaries: one that takes highlights.
TLGUI_API bool IsPlainPage(TPageModel* page);
// A text of the model's default properties; empty when it has none.
TLGUI_API CString PageStringProperty(TObjectModel* model, LPCSTR field);
