// The browser object as a control (CLSID_WebBrowser): embedded through a client site, shown in place in a view window.
#pragma once
#include "Platform/Com/Unknown.h"

namespace tomelo::html {

// A browser object that also answers IOleObject, IOleInPlaceObject and IOleInPlaceActiveObject: its client
// site becomes its host (SetClientSite), activation puts a view window of its pages into the site's window,
// Close and InPlaceDeactivate take it away.
HRESULT CreateBrowserControl(REFIID riid, void** ppv);

// Makes CLSID_WebBrowser creatable in this process (CoCreateInstance); loading this library already does.
void RegisterBrowserControlClass();

}  // namespace tomelo::html
