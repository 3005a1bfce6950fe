// Input entering the window core from a presenter or a test: screen coordinates, raw keys and buttons.
#pragma once
#include <string>
#include <vector>

#include "Platform/Gui/WinUser.h"

namespace tomelo::gui {

enum class MouseButton { Left = 0, Right = 1, Middle = 2 };

// Each call queues the event for the thread of the window it reaches (the capture, the window
// under the point, or the focus); that thread turns it into messages in its message loop.
void injectMouseMove(POINT screen);
void injectMouseButton(MouseButton button, bool down, POINT screen);
void injectMouseWheel(int delta, POINT screen);
// `character` is what the key gives in the presenter's keyboard layout, when it knows (0: a US layout).
// The character of a key whose printable characters come from the presenter's text input instead
// (injectText): TranslateMessage makes none of them, only the control characters of the key.
constexpr UINT kCharacterFromText = 0xFFFFFFFFu;
void injectKey(UINT virtualKey, bool down, UINT scanCode = 0, UINT character = 0);
// Text the presenter's input method composed (any keyboard layout, dead keys, compose), UTF-8: WM_CHAR
// for each UTF-16 unit to the focus, in order with the keys.
void injectText(const std::string& utf8);
// A key pressed with the text it typed (the text input's event that came with it; empty: it typed nothing
// printable): its first character goes with the key, for TranslateMessage to give at once, the rest after.
void injectKeyWithText(UINT virtualKey, UINT scanCode, const std::string& utf8);
// Whether the text a key typed (UTF-8) is another character than the key's own, in either case: under the
// right Alt that is the layout's AltGr level, not Alt with the key. `keyCharacter` is the character the key
// types alone (0: none).
bool typesOtherThanItsKey(char32_t keyCharacter, const std::string& utf8);
// Files dropped on a top-level window by another program: WM_DROPFILES to the window under
// the point that accepts files (WS_EX_ACCEPTFILES), or to its nearest ancestor that does.
bool injectDroppedFiles(POINT screen, const std::vector<std::string>& paths);
// With a handler set (the OLE layer's), a drop first goes to the window under the point, on its
// thread, as the handler's call; a handler that answers false leaves it to WM_DROPFILES.
using FileDropHandler = bool (*)(HWND under, POINT screen, const std::vector<std::string>& paths);
void SetFileDropHandler(FileDropHandler handler);
// An address (a link from a browser) or a text (from an editor) dropped by another program: handed to the
// data-drop handler (the OLE layer's) on the thread of the window under the point. False when no handler is
// set or no window is there.
using DataDropHandler = bool (*)(HWND under, POINT screen, const std::string& url, const std::string& text);
void SetDataDropHandler(DataDropHandler handler);
bool injectDroppedData(POINT screen, const std::string& url, const std::string& text);
// Internal: DispatchMessage hands the drop requests here.
bool dispatchFileDrop(const MSG& msg);

// The window manager moved or sized a top-level window (its configure event): the core takes the new rectangle with
// the messages a move by the system gives (WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE), at once on
// the window's own thread, else posted to it.
void placeByWindowManager(HWND hwnd, const RECT& screenRect);
// Internal: DispatchMessage hands the posted placements here.
bool dispatchPlacement(const MSG& msg);

// The stock cursor id (32512 …) of a cursor handle, or 0.
int stockCursorId(HCURSOR cursor);

}  // namespace tomelo::gui
