// TPublisherSites: what the publish wizard's pages ask of the publisher's site list, and the address rules they
// share: a final "/", a folder combined with a site's address, and whether a folder stays under its site.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/Mfc/CString.h"

struct ISimplePublisher;

class TLGUI_API TPublisherSites {
 public:
  // The number of sites; -1 when the publisher cannot list them.
  static long Count(ISimplePublisher* publisher);
  // The name of the site at an index; false when the publisher gives none.
  static bool NameAt(ISimplePublisher* publisher, long index, CString& name);
  // The index of the first site whose name equals `name` without regard to case; -1 when none.
  static long Find(ISimplePublisher* publisher, const CString& name, CString* storedName = nullptr);
  // The posting address of the named site; false when there is no such site or it has no address.
  static bool PostingUrl(ISimplePublisher* publisher, const CString& name, CString& url);

  // The text with "/" appended unless it ends with "/" or "\".
  static CString WithSlash(const CString& url);
  // The folder combined with the site's address by the URL rules, in simple form; the address itself when the
  // folder is empty.
  static CString Combine(const CString& siteUrl, const CString& folder);
  // A URL with a scheme and a host.
  static bool IsWebAddress(const CString& text);
  // True when the target stays on the site's scheme, host and port and under the site's path, so that the files
  // and the site's credentials go nowhere else.
  static bool StaysOnSite(const CString& siteUrl, const CString& target);
};
