// The members of the branding library's interfaces under their names and dispatch ids.
#include "Branding/BrandingLib.h"

// Maps names and dispatch ids to the members of three branding interfaces, one table for each.
// Every function builds its table on the first call and returns a reference to that same object
// from then on, so the tables share no state and need no set-up order. The entries bind to
// interface members, not to an implementing class, and give no parameter names.
const tomelo::com::DispatchTable<IBrandingInfo>& brandingInfoTable() {
  using namespace tomelo::com;
  // These members are read-only, so each has a getter alone. The ids jump from 4 to 10 and must be
  // kept as they are, not renumbered by position.
  static const DispatchTable<IBrandingInfo> table{
      getter(u"ReaderPartner", 1, &IBrandingInfo::get_ReaderPartner),
      getter(u"ReaderSKU", 2, &IBrandingInfo::get_ReaderSKU),
      getter(u"BrandingFullPath", 3, &IBrandingInfo::get_BrandingFullPath),
      getter(u"ReaderPartnerRedirect", 4, &IBrandingInfo::get_ReaderPartnerRedirect),
      getter(u"PartnerUploadSite", 10, &IBrandingInfo::get_PartnerUploadSite),
      getter(u"PartnerWebBookRoot", 11, &IBrandingInfo::get_PartnerWebBookRoot),
      getter(u"PublicReaderPartner", 12, &IBrandingInfo::get_PublicReaderPartner),
  };
  return table;
}

const tomelo::com::DispatchTable<ITBrandingViewer>& brandingViewerTable() {
  using namespace tomelo::com;
  using V = ITBrandingViewer;
  // A property entry puts the get and put members under one id, and the kind of access tells them
  // apart. Ids don't follow the order of the entries: PageID has 40 but stands between 9 and 10,
  // and 12 to 14 are unused.
  static const DispatchTable<V> table{
      property(u"BookAuthorUser", 1, &V::get_BookAuthorUser, &V::put_BookAuthorUser),
      property(u"BookAuthorSKU", 2, &V::get_BookAuthorSKU, &V::put_BookAuthorSKU),
      property(u"BookAuthorPartner", 3, &V::get_BookAuthorPartner, &V::put_BookAuthorPartner),
      property(u"ReaderUser", 4, &V::get_ReaderUser, &V::put_ReaderUser),
      property(u"ReaderSKU", 5, &V::get_ReaderSKU, &V::put_ReaderSKU),
      property(u"ReaderPartner", 6, &V::get_ReaderPartner, &V::put_ReaderPartner),
      property(u"ImageSource", 7, &V::get_ImageSource, &V::put_ImageSource),
      property(u"ClickSource", 8, &V::get_ClickSource, &V::put_ClickSource),
      property(u"Redirect", 9, &V::get_Redirect, &V::put_Redirect),
      property(u"PageID", 40, &V::get_PageID, &V::put_PageID),
      method(u"AddBanner", 10, &V::AddBanner),
      property(u"BannerDelay", 11, &V::get_BannerDelay, &V::put_BannerDelay),
      property(u"AlphaImage", 15, &V::get_AlphaImage, &V::put_AlphaImage),
      property(u"AlphaColor", 16, &V::get_AlphaColor, &V::put_AlphaColor),
      property(u"Bannering", 17, &V::get_Bannering, &V::put_Bannering),
      method(u"ResetBanners", 18, &V::ResetBanners),
      method(u"GetImageGoodSize", 19, &V::GetImageGoodSize),
      method(u"ResizeImage", 20, &V::ResizeImage),
      property(u"ImageWidth", 21, &V::get_ImageWidth, &V::put_ImageWidth),
      property(u"ImageHeight", 22, &V::get_ImageHeight, &V::put_ImageHeight),
      method(u"ForceRedraw", 23, &V::ForceRedraw),
  };
  return table;
}

const tomelo::com::DispatchTable<ISysExternal>& sysExternalTable() {
  using namespace tomelo::com;
  using E = ISysExternal;
  // IsScript states its result type because VARIANT_BOOL is only another name for short: the
  // member's signature alone can't tell a VT_BOOL from a 16-bit integer.
  static const DispatchTable<E> table{
      getter(u"BrandingViewer", 1, &E::get_BrandingViewer),
      getter(u"Tomelo", 2, &E::get_Tomelo),
      method(u"OnClick", 10, &E::OnClick),
      method(u"OnLoadImage", 11, &E::OnLoadImage),
      getter(u"IsScript", 12, &E::get_IsScript).resultAs(VT_BOOL),
      getter(u"ScriptUrl", 13, &E::get_ScriptUrl),
      getter(u"PageID", 14, &E::get_PageID),
  };
  return table;
}
