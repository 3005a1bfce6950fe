// OLE drag and drop between the windows of the process: the drop targets windows register and the drag loop.
#pragma once
#include "Platform/Com/DataObject.h"
#include "Platform/Gui/Input.h"
#include "Platform/Gui/WinUser.h"

// Runs the drag loop until the source drops or cancels: Escape cancels, releasing the buttons
// drops; the window under the pointer that registered a target gets DragEnter, DragOver (also
// while the pointer rests, for scrolling), DragLeave and Drop. `effect` is what the target did.
HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect);
// A registered target is held (AddRef) until RevokeDragDrop or the end of the process; a window's
// children without a target of their own share it.
HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target);
HRESULT RevokeDragDrop(HWND hwnd);
// Frees a medium as its kind asks, or through the object that holds it.
void ReleaseStgMedium(STGMEDIUM* medium);

namespace tomelo::ole {
// The target of the window or of its nearest ancestor that registered one (not counted), and that
// window in `owner`; null for none.
IDropTarget* dropTargetOf(HWND hwnd, HWND* owner);
// The mouse buttons and modifier keys held now, as MK_ flags.
DWORD keyStateNow();
// Who hands files another program drops to the drop target under them; it takes over the window
// core's file drops once the first target is registered.
void setFileDropBridge(tomelo::gui::FileDropHandler bridge);
}  // namespace tomelo::ole
