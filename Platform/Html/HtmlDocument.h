// The creatable HTML document: a document without a window that loads itself from a file or a URL moniker.
#pragma once
#include "Platform/Html/MsHtml.h"

// Created in process, it answers IHTMLDocument2 and its collections as any document does, plus:
// - IPersistFile::Load (path): reads the file; IPersistMoniker::Load (URL moniker, bind context): reads the URL
//   through a binding, answering E_PENDING. Both end later, from the thread's message loop: the ready state
//   goes "loading", then "complete" (4 by DISPID_READYSTATE), each change told to the advised
//   IPropertyNotifySink sinks with OnChanged(DISPID_READYSTATE). A read that fails leaves an empty document.
// - IOleObject::SetClientSite, IOleControl::OnAmbientPropertyChange: the site's download-control ambient is
//   read. Whatever it says, the document only parses: no script of the file runs and no picture, frame,
//   style sheet or object is fetched.
// - IConnectionPointContainer with the point of IPropertyNotifySink.
TOMELO_GUID(CLSID_HTMLDocument, "25336920-03F9-11CF-8FD0-00AA00686F13");

namespace tomelo::html {
// Enters the class in the process's class table.
void RegisterHtmlDocumentClass();
}  // namespace tomelo::html
