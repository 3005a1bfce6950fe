// The sticker manager: notes pinned onto a page, inserted from two templates of the module's resources and
// kept in step with the page script through a callback object per sticker.
#pragma once

#include "Dom/TAnnotationManager.h"

class TStickerManager : public CComObjectRootEx<CComMultiThreadModel>,
                        public CComCoClass<TStickerManager, &CLSID_TStickerManager>,
                        public TAnnotationManagerImpl<IStickerManager> {
 public:
  DECLARE_REGISTRY(TStickerManager, "Tomelo.Manager.Sticker.1", "Tomelo.Manager.Sticker", 0, THREADFLAGS_BOTH)
  BEGIN_COM_MAP(TStickerManager)
    COM_INTERFACE_ENTRY(IStickerManager)
    COM_INTERFACE_ENTRY(IAnnotationManager)
  END_COM_MAP()

  STDMETHOD(HideAll)() override { return SetStickersVisible(false); }
  STDMETHOD(ShowAll)() override { return SetStickersVisible(true); }
  STDMETHOD(CreateSticker)(IAnnotationProperties* sticker, BOOL visible) override;
  STDMETHOD(CreateStickerAtPoint)(IAnnotationProperties* sticker, BOOL visible) override;
  STDMETHOD(Reserved)(long value) override;

 private:
  HRESULT SetStickersVisible(bool visible);
  // The node's own "Sticker" manager when the sticker lives in another frame; S_FALSE when it lives here.
  HRESULT OtherFrameManager(IAnnotationProperties* sticker, CComPtr<IStickerManager>& manager);
};

// Puts a property of an automation object: by reference first for objects, arrays and references.
struct CPropertyHelper {
  static HRESULT PutProperty(IDispatch* object, DISPID id, VARIANT* value);
};
