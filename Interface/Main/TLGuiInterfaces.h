// The COM classes of TLGui and the interfaces they serve: the wizard factory and the library object.
#pragma once
#include "Platform/Com/ComApi.h"
#include "Platform/Com/Unknown.h"
#include "Interface/Main/IBookWizard.h"

TOMELO_GUID(CLSID_TWizardFactory, "354D0830-61B4-11D2-B7DB-0060979B3BF2");
TOMELO_GUID(CLSID_TLibraryGUI, "85612864-615C-11D2-B7DB-0060979B3BF2");

// The library object of the scripting object model: creates a book in the library.
TOMELO_INTERFACE_IID(ILibraryGUI, "5F3A8536-615C-11D2-B7DB-0060979B3BF2");
struct ILibraryGUI : IUnknown {
  // A book of the style placed in a case (-1: any) and on a shelf (-1: any); the book model
  // comes back as a pointer-sized number carrying one reference for the caller.
  STDMETHOD(createBook)(LONG style, LONG caseIndex, LONG shelfIndex, LONG_PTR* book) PURE;
};
