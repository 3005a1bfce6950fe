// The branding module's type library: its identity, its classes and the interfaces it describes.
#pragma once

#include "Branding/SysWorksIds.h"
#include "Os/Utils/IBrandingInfo.h"
#include "Platform/Com/DispatchTable.h"

TOMELO_GUID(LIBID_BRANDINGLib, "2ED77911-FE45-11D2-9802-00A024A7D467");
inline constexpr char kBrandingLibName[] = "Sys 1.0 Type Library";

TOMELO_GUID(CLSID_TBrandingViewer, "2ED77920-FE45-11D2-9802-00A024A7D467");
// Described by the library only: the module serves no object of this class.
TOMELO_GUID(CLSID_TBrandingIE, "2ED77922-FE45-11D2-9802-01A024A7D467");
TOMELO_GUID(IID_IBrandingIE, "2ED77921-FE45-11D2-9802-01A024A7D467");

// The type library the class entries of the information object name, as peers read it.
TOMELO_GUID(LIBID_BrandingInfoEntry, "3EDD6A43-1081-11D3-AB6C-881C60B48610");

// The information object's members under the library's names and ids.
const tomelo::com::DispatchTable<IBrandingInfo>& brandingInfoTable();

// The branding viewer control's dual interface.
TOMELO_INTERFACE_IID(ITBrandingViewer, "2ED7791F-FE45-11D2-9802-00A024A7D467");
struct ITBrandingViewer : IDispatch {
  STDMETHOD(get_BookAuthorUser)(BSTR* value) PURE;
  STDMETHOD(put_BookAuthorUser)(BSTR value) PURE;
  STDMETHOD(get_BookAuthorSKU)(BSTR* value) PURE;
  STDMETHOD(put_BookAuthorSKU)(BSTR value) PURE;
  STDMETHOD(get_BookAuthorPartner)(BSTR* value) PURE;
  STDMETHOD(put_BookAuthorPartner)(BSTR value) PURE;
  STDMETHOD(get_ReaderUser)(BSTR* value) PURE;
  STDMETHOD(put_ReaderUser)(BSTR value) PURE;
  STDMETHOD(get_ReaderSKU)(BSTR* value) PURE;
  STDMETHOD(put_ReaderSKU)(BSTR value) PURE;
  STDMETHOD(get_ReaderPartner)(BSTR* value) PURE;
  STDMETHOD(put_ReaderPartner)(BSTR value) PURE;
  STDMETHOD(get_ImageSource)(BSTR* value) PURE;
  STDMETHOD(put_ImageSource)(BSTR value) PURE;
  STDMETHOD(get_ClickSource)(BSTR* value) PURE;
  STDMETHOD(put_ClickSource)(BSTR value) PURE;
  // S_FALSE with the click-tracking address; S_OK and no text when there is no destination.
  STDMETHOD(get_Redirect)(BSTR* value) PURE;
  STDMETHOD(put_Redirect)(BSTR value) PURE;
  STDMETHOD(get_PageID)(BSTR* value) PURE;
  STDMETHOD(put_PageID)(BSTR value) PURE;
  STDMETHOD(AddBanner)(BSTR image, BSTR redirect, BSTR pageId) PURE;
  STDMETHOD(get_BannerDelay)(long* seconds) PURE;
  STDMETHOD(put_BannerDelay)(long seconds) PURE;
  STDMETHOD(get_AlphaImage)(BSTR* value) PURE;
  STDMETHOD(put_AlphaImage)(BSTR value) PURE;
  STDMETHOD(get_AlphaColor)(VARIANT* value) PURE;
  STDMETHOD(put_AlphaColor)(VARIANT value) PURE;
  STDMETHOD(get_Bannering)(long* value) PURE;
  STDMETHOD(put_Bannering)(long value) PURE;
  STDMETHOD(ResetBanners)() PURE;
  // In and out: a box's width and height (longs), fitted to the picture's ratio.
  STDMETHOD(GetImageGoodSize)(VARIANT* width, VARIANT* height) PURE;
  STDMETHOD(ResizeImage)(long width, long height) PURE;
  STDMETHOD(get_ImageWidth)(long* value) PURE;
  STDMETHOD(put_ImageWidth)(long value) PURE;
  STDMETHOD(get_ImageHeight)(long* value) PURE;
  STDMETHOD(put_ImageHeight)(long value) PURE;
  STDMETHOD(ForceRedraw)() PURE;
};
const tomelo::com::DispatchTable<ITBrandingViewer>& brandingViewerTable();

// The viewer page's window.external.
TOMELO_INTERFACE_IID(ISysExternal, "2ED77921-FE45-11D2-9802-00A024A7D467");
struct ISysExternal : IDispatch {
  STDMETHOD(get_BrandingViewer)(IDispatch** viewer) PURE;
  STDMETHOD(get_Tomelo)(IDispatch** external) PURE;
  STDMETHOD(OnClick)() PURE;
  STDMETHOD(OnLoadImage)() PURE;
  STDMETHOD(get_IsScript)(VARIANT_BOOL* value) PURE;
  STDMETHOD(get_ScriptUrl)(BSTR* value) PURE;
  STDMETHOD(get_PageID)(BSTR* value) PURE;
};
const tomelo::com::DispatchTable<ISysExternal>& sysExternalTable();
