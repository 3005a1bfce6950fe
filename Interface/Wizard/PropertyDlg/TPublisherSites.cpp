// The publisher's site list as the publish wizard's pages walk it, and the address rules of its sites.
#include "Interface/Wizard/PropertyDlg/TPublisherSites.h"

#include "Interface/Main/ISimplePublisher.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"

namespace {
// Reads the publisher's site list and decides whether an address belongs to a site. The list is
// reached by index, so PostingUrl finds a name through Find, which walks Count and NameAt, and
// then asks for the address at that index. Nothing is cached, and an index holds only as long as
// the list does not change. The address rules work on text and parsed URLs alone.
CString textOf(const CComBSTR& text) {
  return CString(text.ToUtf8().c_str());
}

// A "." or ".." segment, also written with escapes: the server would resolve it where the check did not look.
bool isDotSegment(CString segment) {
  segment.MakeLower();
  // Lower case comes first so that "%2E" is caught too: ".%2E" becomes ".%2e" and then "..".
  segment.Replace("%2e", ".");
  return segment == "." || segment == "..";
}

bool holdsDotSegment(const CString& path) {
  int start = 0;
  // A start equal to the length still gets a turn, for the empty segment after a final "/";
  // "/a/.." is cut into "", "a" and "..".
  while (start <= path.GetLength()) {
    int end = path.Find('/', start);
    if (end < 0) end = path.GetLength();
    if (isDotSegment(path.Mid(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

CString hostOf(TUrl& url) {
  CString host = url.getHost();
  host.MakeLower();
  // A file address may name localhost or leave the host empty for the same machine; both must
  // compare equal.
  if (url.getProtocol().CompareNoCase("file") == 0 && host == "localhost") host.Empty();
  return host;
}
}  // namespace

long TPublisherSites::Count(ISimplePublisher* publisher) {
  if (!publisher) return -1;
  LONG count = 0;
  if (FAILED(publisher->get_NbSites(&count))) return -1;
  return count;
}

bool TPublisherSites::NameAt(ISimplePublisher* publisher, long index, CString& name) {
  name.Empty();
  CComBSTR text;
  if (!publisher || FAILED(publisher->get_SiteNames(index, &text)) || !text) return false;
  name = textOf(text);
  return true;
}

long TPublisherSites::Find(ISimplePublisher* publisher, const CString& name, CString* storedName) {
  // A failed count is -1, so the loop makes no turn and the answer is the same as for an unknown
  // name.
  const long count = Count(publisher);
  for (long i = 0; i < count; ++i) {
    CString candidate;
    if (!NameAt(publisher, i, candidate) || candidate.CompareNoCase(name) != 0) continue;
    if (storedName) *storedName = candidate;
    return i;
  }
  return -1;
}

bool TPublisherSites::PostingUrl(ISimplePublisher* publisher, const CString& name, CString& url) {
  url.Empty();
  const long index = Find(publisher, name);
  if (index < 0) return false;
  CComBSTR text;
  if (FAILED(publisher->get_SiteURLs(index, &text)) || !text) return false;
  url = textOf(text);
  return !url.IsEmpty();
}

CString TPublisherSites::WithSlash(const CString& url) {
  if (url.IsEmpty()) return url;
  const char last = url[url.GetLength() - 1];
  return last == '/' || last == '\\' ? url : url + "/";
}

CString TPublisherSites::Combine(const CString& siteUrl, const CString& folder) {
  if (folder.IsEmpty()) return siteUrl;
  return TUrl(TUrl(siteUrl), folder).simpleUrlString();
}

bool TPublisherSites::IsWebAddress(const CString& text) {
  if (!TPath::IsURL(text)) return false;
  TUrl url(text);
  return !url.getProtocol().IsEmpty() && !url.getHost().IsEmpty();
}

bool TPublisherSites::StaysOnSite(const CString& siteUrl, const CString& target) {
  TUrl site(siteUrl), to(target);
  if (site.getProtocol().CompareNoCase(to.getProtocol()) != 0) return false;
  if (hostOf(site) != hostOf(to) || site.getPort() != to.getPort()) return false;
  const CString path = to.getFile();
  if (holdsDotSegment(path)) return false;
  const CString base = WithSlash(site.getFile().IsEmpty() ? CString("/") : site.getFile());
  // The final slash on both sides makes the match end at a whole segment: for the base "/books/",
  // "/books" passes as "/books/", while "/books2" becomes "/books2/" and fails. Case counts here,
  // unlike in the scheme and host.
  const CString under = WithSlash(path.IsEmpty() ? CString("/") : path);
  return under.Left(base.GetLength()) == base;
}
