// The look, language and sound packs the distributing partner allows, from the branding module's version block.
#pragma once
#include "Os/Utils/TResInfo.h"

class TPartnerInfos : public TResInfo {
 public:
  TPartnerInfos() = default;
  TPartnerInfos(const TPartnerInfos&) = default;
  TPartnerInfos& operator=(const TPartnerInfos&) = default;
  ~TPartnerInfos() override = default;

  // Fills the three lists; the fields of the pack record are left alone.
  void Init(const char* path) override;

  CString GetAuthorizedLooks() const { return m_authorizedLooks; }
  CString GetAuthorizedLanguages() const { return m_authorizedLanguages; }
  CString GetAuthorizedSounds() const { return m_authorizedSounds; }

 private:
  CString m_authorizedLooks;
  CString m_authorizedLanguages;
  CString m_authorizedSounds;
};
