// The interfaces of the wizard factory and of the book-wizard object it makes, for any client of the class
// "Tomelo.Wizard.Factory".
#pragma once
#include "Platform/Com/Unknown.h"

// Makes the book-wizard object for any client that creates the factory by class or name: S_OK and the object with
// one reference for IID_IBookWizard, S_FALSE and the out argument untouched for any other identifier.
TOMELO_INTERFACE_IID(IWizardFactory, "1D3A4D00-61B4-11D2-B7DB-0060979B3BF2");
struct IWizardFactory : IUnknown {
  STDMETHOD(CreateWizard)(IID riid, void** wizard) PURE;
};

// The book wizards offered to clients: the book-properties wizard of a book given as a scripting object of the
// script engine. The nine operations before it do nothing and answer S_OK.
TOMELO_INTERFACE_IID(IBookWizard, "1D3A4D01-61B4-11D2-B7DB-0060979B3BF2");
struct IBookWizard : IUnknown {
  STDMETHOD(Reserved1)() PURE;
  STDMETHOD(Reserved2)() PURE;
  STDMETHOD(Reserved3)() PURE;
  STDMETHOD(Reserved4)() PURE;
  STDMETHOD(Reserved5)() PURE;
  STDMETHOD(Reserved6)() PURE;
  STDMETHOD(Reserved7)(LONG value) PURE;
  STDMETHOD(Reserved8)(LONG value) PURE;
  STDMETHOD(Reserved9)(LONG value) PURE;
  // S_FALSE for an object that is no scripting object over a book; S_OK once the wizard ran, whatever its end.
  STDMETHOD(EditBookProperties)(IUnknown* book) PURE;
};
