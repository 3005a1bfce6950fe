// The publisher's members under their names and dispatch ids.
#include "BookPress/BookPressLib.h"

// Pairs the publisher's members with the names and dispatch ids through which late-bound callers
// reach them. The class passes this function to DispatchImpl as a template argument, so a call by
// name or id is resolved here. Names are given for the input parameters only: SiteExists lists
// SiteName but not its trailing Exist pointer, while CreateSite, which has no out parameter, lists
// both of its own.
const tomelo::com::DispatchTable<ISimplePublisher>& simplePublisherTable() {
  using namespace tomelo::com;
  using P = ISimplePublisher;
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. Clients may have compiled the ids in, so an entry can be moved, but its id must stay.
  static const DispatchTable<P> table{
      getter(u"Version", P::DISPID_Version, &P::get_Version),
      getter(u"LastErrorString", P::DISPID_LastErrorString, &P::get_LastErrorString),
      getter(u"LastErrorCode", P::DISPID_LastErrorCode, &P::get_LastErrorCode),
      getter(u"IsTomeloCode", P::DISPID_IsTomeloCode, &P::get_IsTomeloCode),
      getter(u"NbSites", P::DISPID_NbSites, &P::get_NbSites),
      getter(u"SiteNames", P::DISPID_SiteNames, &P::get_SiteNames, required(u"NumSite")),
      getter(u"SiteURLs", P::DISPID_SiteURLs, &P::get_SiteURLs, required(u"NumSite")),
      getter(u"CheckSystem", P::DISPID_CheckSystem, &P::get_CheckSystem),
      method(u"CreateSite", P::DISPID_CreateSite, &P::CreateSite, required(u"SiteName"), required(u"URL")),
      method(u"DeleteSite", P::DISPID_DeleteSite, &P::DeleteSite, required(u"SiteName")),
      method(u"SiteExists", P::DISPID_SiteExists, &P::SiteExists, required(u"SiteName")),
      method(u"PostDir", P::DISPID_PostDir, &P::PostDir, required(u"SiteName"), required(u"DirPath")),
      method(u"CreateFullSite", P::DISPID_CreateFullSite, &P::CreateFullSite, required(u"SiteName"), required(u"URL"),
             required(u"UserName"), required(u"Password")),
      method(u"FullPostDir", P::DISPID_FullPostDir, &P::FullPostDir, required(u"SiteName"), required(u"DirPath"),
             required(u"URL")),
      method(u"ConnectSite", P::DISPID_ConnectSite, &P::ConnectSite, required(u"SiteName")),
      method(u"DisconnectSite", P::DISPID_DisconnectSite, &P::DisconnectSite),
      method(u"PostFile", P::DISPID_PostFile, &P::PostFile, required(u"FullFileName"), required(u"FullUrlDest")),
      method(u"PostErrorString", P::DISPID_PostErrorString, &P::PostErrorString, required(u"ErrCode")),
      method(u"NewPostDir", P::DISPID_NewPostDir, &P::NewPostDir, required(u"DirPath"), required(u"URL")),
  };
  return table;
}
