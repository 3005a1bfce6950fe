// The partner's lists of authorised packs.
#include "Os/Utils/TPartnerInfos.h"

void TPartnerInfos::Init(const char* path) {
  tomelo::VersionBlockReader block(path);
  if (!block.IsValid()) return;
  block.Read("Languages", m_authorizedLanguages);
  block.Read("Skins", m_authorizedLooks);
  block.Read("Sounds", m_authorizedSounds);
}
