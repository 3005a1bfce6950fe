// Publisher failure codes to string ids, and the preferences of publishing profiles.
#include "Os/Utils/TWebPublisherHelpers.h"

#include "Os/Utils/TPreferences.h"

namespace {

// String ids of the publisher's own codes, from the first code on; they jump after the seventh.
const UINT kStringIds[] = {200, 201, 202, 203, 204, 205, 206, 259, 260, 261, 262};
// The table is indexed by code minus first code, so it needs one entry per code: 1798010 - 1798000
// + 1 = 11. Moving a bound without editing the table stops the build instead of letting the lookup
// run past the end.
static_assert(sizeof kStringIds / sizeof kStringIds[0] ==
              TWebPublisherHelpers::kLastPublisherCode - TWebPublisherHelpers::kFirstPublisherCode + 1);

}  // namespace

// S_FALSE also passes SUCCEEDED, so a caller has to compare with S_OK or test the id for 0.
HRESULT TWebPublisherHelpers::getStringResIdFromTomeloErrorCode(DWORD code, UINT& stringId) {
  if (code < kFirstPublisherCode || code > kLastPublisherCode) {
    stringId = 0;
    return S_FALSE;
  }
  // Code 1798007 gives index 7 and so id 259, the first one after the jump.
  stringId = kStringIds[code - kFirstPublisherCode];
  return S_OK;
}

const CString TWebPublisherProfileExtension::m_szKey("WebPublisher\\Profiles");
const CString TWebPublisherProfileExtension::m_szLastUsedProfileName("LastUsedProfileName");
const CString TWebPublisherProfileExtension::m_szBrowsingBaseUrl("BrowsingBaseUrl");

// Kept in the parent section, which is common to the profiles, so no instance is needed.
long TWebPublisherProfileExtension::SetLastUsedWebPublisherProfileName(const CString& name) {
  return TPreferences(m_szKey).SetString(m_szLastUsedProfileName, name);
}

long TWebPublisherProfileExtension::GetLastUsedWebPublisherProfileName(CString& name) {
  return TPreferences(m_szKey).GetString(m_szLastUsedProfileName, name);
}

CString TWebPublisherProfileExtension::section() const { return m_szKey + "\\" + m_szProfileName; }

long TWebPublisherProfileExtension::SetBrowsingBaseUrl(const CString& address) {
  return TPreferences(section()).SetString(m_szBrowsingBaseUrl, address);
}

long TWebPublisherProfileExtension::GetBrowsingBaseUrl(CString& address) {
  return TPreferences(section()).GetString(m_szBrowsingBaseUrl, address);
}

long TWebPublisherProfileExtension::Remove() {
  // Only this value goes; the last used name in the parent section stays, even when it names this
  // profile.
  TPreferences(section()).Remove(m_szBrowsingBaseUrl);
  return 0;
}
