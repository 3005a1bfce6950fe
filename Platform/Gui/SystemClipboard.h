// The process's clipboard and drops joined to the display's: the X11 selections and the XDND protocol of other programs.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "Platform/Gui/WinUser.h"

namespace tomelo::gui {

// The process's clipboard as bytes, format by format (blocks of memory only).
using ClipboardContents = std::map<UINT, std::string>;

// Called (outside the clipboard's lock) when a thread of the process closes the clipboard after it filled it.
using ClipboardPublisher = void (*)(const ClipboardContents& contents);
void setClipboardPublisher(ClipboardPublisher publisher);
// What another program copied becomes the clipboard's content, without an owner; while a thread of the
// process has the clipboard open it waits for the close (and is dropped when that thread filled it).
void takeSystemClipboard(const ClipboardContents& contents);

// Connects to the X display (null: $DISPLAY) on a thread of its own: the process's clipboard is offered as the
// CLIPBOARD selection (CF_TEXT and CF_UNICODETEXT as UTF8_STRING and text/plain, "HTML Format" as text/html,
// "UniformResourceLocator" and CF_HDROP as text/uri-list), what other programs copy comes back in those
// formats, and links, files and texts dropped on the windows announced below arrive as the process's drops.
// True when connected (also when it already was).
bool startSystemClipboard(const char* display = nullptr);
void stopSystemClipboard();
// A top-level window shown as that X window: other programs' drags over it are ours to take (XdndProxy).
void systemDropWindow(HWND hwnd, unsigned long xWindow);
void systemDropWindowGone(unsigned long xWindow);

}  // namespace tomelo::gui
