// The annotation interfaces of the web-browser pagelet that the book views call: highlighter and sticker commands on the page shown.
#pragma once
#include "Platform/Com/Unknown.h"

TOMELO_INTERFACE_IID(IPageletHighlighter, "DD81A500-F556-11D1-8304-0060979B3BF2");
struct IPageletHighlighter : IUnknown {
  // Applies a highlighter command to the page's selection.
  STDMETHOD(Highlight)(LONG command) PURE;
  // What the host asks when it has no command (id 0).
  STDMETHOD(HighlightDefault)() PURE;
};

TOMELO_INTERFACE_IID(IPageletSticker, "DD81A501-F556-11D1-8304-0060979B3BF2");
struct IPageletSticker : IUnknown {
  // Applies a sticker command.
  STDMETHOD(Stick)(LONG command) PURE;
};
