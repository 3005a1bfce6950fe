// The scripts of one page: a JScript engine whose global is the page's window, the page's SCRIPT elements,
// event handlers (on… attributes and properties, attachEvent) run with window.event set, and timers.
//
// Built into PlatformHtml, so that the browser object that shows a document can make one PageScript for it
// and forward to it from its WindowHost: execScript() and event(). Timers are due by the clock given (steady
// milliseconds by default); whoever drives the page calls runTimers() from its timer or message loop (tests
// call it with their clock).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Platform/Html/MsHtml.h"

namespace tomelo::html {

// What one drag carries, shared by its events (dragstart … drop) as event.dataTransfer: the texts of the
// formats "Text" and "URL", and the effects as the older browser names them ("copy", "move", "link", "none").
struct DragData {
  std::u16string text, url;
  bool hasText = false, hasUrl = false;
  std::u16string effectAllowed = u"uninitialized";
  std::u16string dropEffect = u"none";
};

// What a fired event carries (window.event's fields). Keys, buttons and points as the older browser gave
// them: button 1 left, 2 right, 4 middle; coordinates in the view's pixels.
struct EventInit {
  std::u16string type;  // "click", "keydown", "focus", "dragstart" … (no "on")
  long keyCode = 0;
  long button = 0;
  long clientX = 0, clientY = 0, screenX = 0, screenY = 0, offsetX = 0, offsetY = 0;
  bool altKey = false, ctrlKey = false, shiftKey = false;
  IHTMLElement* fromElement = nullptr;  // mouseover/mouseout
  IHTMLElement* toElement = nullptr;
  std::shared_ptr<DragData> dataTransfer = nullptr;  // drag events; null otherwise
};

class PageScript {
 public:
  // The scripts of document's window; null when the engine cannot be made.
  static std::unique_ptr<PageScript> create(IHTMLDocument2* document);
  virtual ~PageScript() = default;

  // Runs code in the window's global namespace. language: null, "" or a JScript/JavaScript name, else
  // E_INVALIDARG. A script error answers SCRIPT_E_REPORTED (see lastError).
  virtual HRESULT execScript(BSTR code, BSTR language, VARIANT* result) = 0;
  // The text of a script's src (resolved by the loader against the page), false when it cannot be read.
  using SourceLoader = std::function<bool(const std::u16string& src, std::u16string* text)>;
  // Runs the document's SCRIPT elements in document order, also those that scripts add behind the one that
  // runs; those in another language are left, and those with a src without a loader.
  virtual HRESULT runScripts(const SourceLoader& load) = 0;
  HRESULT runScripts() { return runScripts(SourceLoader()); }

  // Fires an event at target (null: the window, for load, unload, focus, blur, resize, scroll). It bubbles
  // from target through its parents to the document unless a handler sets cancelBubble or the event does
  // not bubble (focus, blur, load, unload, change …). False when a handler cancelled the default action
  // (returnValue false, or a handler returned false).
  virtual bool fireEvent(IHTMLElement* target, const EventInit& event) = 0;
  // window.event while a handler runs, else null; counted.
  virtual IDispatch* event() = 0;

  // Runs the timers that are due; answers how many ran.
  virtual int runTimers() = 0;
  // Milliseconds until the next timer is due (0: now), or -1 when none is set.
  virtual long nextTimer() = 0;
  virtual void setClock(std::function<uint64_t()> nowMs) = 0;

  // The last script error reported: "line N: message" (a handler's or timer's: the message alone), or "".
  virtual std::u16string lastError() = 0;
  // Closes the engine: handlers, timers and expandos made by script stop working.
  virtual void close() = 0;
};

}  // namespace tomelo::html
