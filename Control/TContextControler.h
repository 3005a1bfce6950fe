// TContextControler: the object the book views hold so that closing or changing the current book is followed.
#pragma once
#include "Control/TLControl.h"
#include "Data/Models/TModelPtr.h"
#include "Platform/Com/AtlCom.h"

class TContextModel;
class TContextControlerListener;
class TPropertyChangeEvent;

// From construction to destruction it listens to the program-wide context: when the current
// book goes while a book or page view shows it, the views go back to the book stand; a change
// from one book to another outside the library view plays the book-change sound.
class TContextControler : public CComObjectRootEx<CComMultiThreadModel>,
                          public CComCoClass<TContextControler, &CLSID_TContextControler>,
                          public IContextControler {
 public:
  DECLARE_REGISTRY(TContextControler, "Tomelo.Controler.Context.1", "Tomelo.Controler.Context", 0, THREADFLAGS_BOTH)
  BEGIN_COM_MAP(TContextControler)
    COM_INTERFACE_ENTRY(IContextControler)
  END_COM_MAP()

  static constexpr UINT kBookChangeSound = 100;

  HRESULT FinalConstruct();
  void FinalRelease();

  STDMETHOD(Reserved1)(LONG) override { return E_NOTIMPL; }
  STDMETHOD(Reserved2)(LONG) override { return E_NOTIMPL; }
  STDMETHOD(Reserved3)(LONG) override { return E_NOTIMPL; }
  STDMETHOD(Reserved4)(LONG) override { return E_NOTIMPL; }

  void contextChanged(TPropertyChangeEvent* event);

 private:
  TModelPtr<TContextModel> m_context;
  TContextControlerListener* m_listener = nullptr;
};
