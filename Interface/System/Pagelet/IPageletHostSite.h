// The way back from a hosted browser to the pagelet that hosts it: answered by the browser control's site.
#pragma once
#include "Platform/Com/Unknown.h"

TOMELO_INTERFACE_IID(IPageletHostSite, "DF90A284-E349-11D1-8304-0060979B3BF2");
struct IPageletHostSite : IUnknown {
  STDMETHOD(SetPagelet)(IUnknown* pagelet) PURE;
  // The hosting pagelet, counted; E_FAIL when there is none.
  STDMETHOD(get_Pagelet)(IUnknown** pagelet) PURE;
};
