// Helpers of the publish wizard: the string resource explaining a publisher failure, and the program's settings of each publishing profile.
#pragma once
#include "Platform/Mfc/CString.h"

class TWebPublisherHelpers {
 public:
  // The first and last of the publisher's own failure codes.
  static const DWORD kFirstPublisherCode = 1798000;
  static const DWORD kLastPublisherCode = 1798010;

  // S_OK and the string id explaining one of the publisher's own codes; S_FALSE and 0 for any other code.
  static HRESULT getStringResIdFromTomeloErrorCode(DWORD code, UINT& stringId);
};

// The preferences kept beside one profile of the publishing service, in the sections
// "WebPublisher\Profiles" (the profile used last) and "WebPublisher\Profiles\<profile>".
class TWebPublisherProfileExtension {
 public:
  explicit TWebPublisherProfileExtension(const CString& profileName) : m_szProfileName(profileName) {}
  TWebPublisherProfileExtension(const TWebPublisherProfileExtension&) = default;
  TWebPublisherProfileExtension& operator=(const TWebPublisherProfileExtension&) = default;
  virtual ~TWebPublisherProfileExtension() = default;

  // Each answers the preference layer's result: 0 done, 1 not.
  static long SetLastUsedWebPublisherProfileName(const CString& name);
  static long GetLastUsedWebPublisherProfileName(CString& name);
  long SetBrowsingBaseUrl(const CString& address);
  long GetBrowsingBaseUrl(CString& address);
  // Always 0.
  long Remove();

  static const CString m_szKey;
  static const CString m_szLastUsedProfileName;
  static const CString m_szBrowsingBaseUrl;

 private:
  CString section() const;

  CString m_szProfileName;
};
