// The members of the branding library's interfaces under their names and dispatch ids.
#include "Branding/BrandingLib.h"

const tomelo::com::DispatchTable<IBrandingInfo>& brandingInfoTable() {
  using namespace tomelo::com;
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
