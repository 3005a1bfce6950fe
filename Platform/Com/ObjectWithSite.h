// IObjectWithSite: an object that is told the site it lives in and answers it back.
#pragma once

#include "Platform/Com/Unknown.h"

TOMELO_INTERFACE_IID(IObjectWithSite, "FC4801A3-2BA9-11CF-A229-00AA003D7352");
struct IObjectWithSite : IUnknown {
  // Keeps the site (null lets go of the one held).
  STDMETHOD(SetSite)(IUnknown* site) PURE;
  // The held site's interface riid; E_FAIL and null without a site.
  STDMETHOD(GetSite)(REFIID riid, void** site) PURE;
};
