// TBookWizard: the book-wizard object the wizard factory makes; made as a CComObject, it keeps TLGui's module locked
// (and the library loaded) from its construction to its destruction.
#pragma once
#include "Interface/Main/TLGuiInterfaces.h"
#include "Platform/Com/AtlCom.h"

class TBookWizard : public CComObjectRoot, public IBookWizard {
 public:
  BEGIN_COM_MAP(TBookWizard)
    COM_INTERFACE_ENTRY(IBookWizard)
  END_COM_MAP()

  STDMETHOD(Reserved1)() override { return S_OK; }
  STDMETHOD(Reserved2)() override { return S_OK; }
  STDMETHOD(Reserved3)() override { return S_OK; }
  STDMETHOD(Reserved4)() override { return S_OK; }
  STDMETHOD(Reserved5)() override { return S_OK; }
  STDMETHOD(Reserved6)() override { return S_OK; }
  STDMETHOD(Reserved7)(LONG) override { return S_OK; }
  STDMETHOD(Reserved8)(LONG) override { return S_OK; }
  STDMETHOD(Reserved9)(LONG) override { return S_OK; }
  STDMETHOD(EditBookProperties)(IUnknown* book) override;
};
