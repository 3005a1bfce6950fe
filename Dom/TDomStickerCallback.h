// What a sticker's page script reports to: the sticker's property object, found by id in the register.
#pragma once

#include "Dom/TLDom.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/AtlCom.h"
#include "Platform/Com/DispatchImpl.h"
#include "Platform/Com/DispatchTable.h"

// Binds a script-facing COM object to one annotation's property bag. DispatchImpl answers
// late-bound calls from the table that stickerCallbackTable returns. The numeric properties all go
// through PutLong and GetLong and differ only in the name they pass. SetId has to come first for
// the other calls to have an effect.
const tomelo::com::DispatchTable<IDomStickerCallback>& stickerCallbackTable();

class TDomStickerCallback
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<TDomStickerCallback, &CLSID_TDomStickerCallback>,
      public tomelo::com::DispatchImpl<TDomStickerCallback, IDomStickerCallback, stickerCallbackTable> {
 public:
  DECLARE_REGISTRY(TDomStickerCallback, "Tomelo.StickerCallback.1", "Tomelo.StickerCallback", 0, THREADFLAGS_BOTH)
  BEGIN_COM_MAP(TDomStickerCallback)
    COM_INTERFACE_ENTRY(IDomStickerCallback)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  STDMETHOD(SetId)(long id) override;
  STDMETHOD(get_text)(BSTR* value) override;
  STDMETHOD(put_text)(BSTR value) override;
  STDMETHOD(put_width)(long value) override { return PutLong(u"width", value); }
  STDMETHOD(get_width)(long* value) override { return GetLong(u"width", value); }
  STDMETHOD(put_height)(long value) override { return PutLong(u"height", value); }
  STDMETHOD(get_height)(long* value) override { return GetLong(u"height", value); }
  STDMETHOD(put_x)(long value) override { return PutLong(u"x", value); }
  STDMETHOD(get_x)(long* value) override { return GetLong(u"x", value); }
  STDMETHOD(put_y)(long value) override { return PutLong(u"y", value); }
  STDMETHOD(get_y)(long* value) override { return GetLong(u"y", value); }
  STDMETHOD(remove)() override;

 private:
  // The bag's own answer is dropped, so a name it refuses also ends in S_OK.
  HRESULT PutLong(const char16_t* name, long value);
  HRESULT GetLong(const char16_t* name, long* value);

  // Null until SetId finds the annotation and again after remove; the reference held here keeps
  // the bag alive in between.
  CComPtr<IAnnotationProperties> m_props;
};
