// TWizardFactory and TLibraryGUI: the two COM classes of TLGui's object map.
#pragma once
#include "Interface/Main/TLGuiInterfaces.h"
#include "Platform/Com/AtlCom.h"

// Declares two COM classes that clients create by class id or ProgID, each offering one interface
// with a single creation method that returns its result through an out parameter.
class TWizardFactory : public CComObjectRoot, public CComCoClass<TWizardFactory, &CLSID_TWizardFactory>, public IWizardFactory {
 public:
  // THREADFLAGS_BOTH lets the object be created directly in the caller's apartment, whether
  // single-threaded or multithreaded.
  DECLARE_REGISTRY(TWizardFactory, "Tomelo.Wizard.Factory.1", "Tomelo.Wizard.Factory", 0, THREADFLAGS_BOTH)
  BEGIN_COM_MAP(TWizardFactory)
    COM_INTERFACE_ENTRY(IWizardFactory)
  END_COM_MAP()

  STDMETHOD(CreateWizard)(IID riid, void** wizard) override;
};

class TLibraryGUI : public CComObjectRoot, public CComCoClass<TLibraryGUI, &CLSID_TLibraryGUI>, public ILibraryGUI {
 public:
  DECLARE_REGISTRY(TLibraryGUI, "Tomelo.Library.GUI.1", "Tomelo.Library.GUI", 0, THREADFLAGS_BOTH)
  BEGIN_COM_MAP(TLibraryGUI)
    COM_INTERFACE_ENTRY(ILibraryGUI)
  END_COM_MAP()

  STDMETHOD(createBook)(LONG style, LONG caseIndex, LONG shelfIndex, LONG_PTR* book) override;
};
