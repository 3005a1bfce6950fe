// The host's hold on every pagelet: its page, its state in the view, showing, printing and loading.
#pragma once
#include "Platform/Com/Dispatch.h"

TOMELO_INTERFACE_IID(IPageletControl, "DD81A4E4-F556-11D1-8304-0060979B3BF2");
struct IPageletControl : IDispatch {
  // A page model pointer, checked by the pagelet before use.
  STDMETHOD(put_PageModel)(LONG_PTR page) PURE;
  // The page shown, with a model reference for the caller; 0 and S_FALSE when none.
  STDMETHOD(get_PageModel)(LONG_PTR* page) PURE;
  STDMETHOD(put_Selected)(LONG selected) PURE;
  STDMETHOD(put_Current)(LONG current) PURE;
  STDMETHOD(put_Mode)(LONG mode) PURE;
  STDMETHOD(Hide)() PURE;
  STDMETHOD(Show)() PURE;
  STDMETHOD(PrintPage)(LONG command) PURE;
  STDMETHOD(Load)() PURE;
  STDMETHOD(Unload)() PURE;
};
