// TMedium: what every thing on a shelf shares: its container, name, location, aliased flag and security properties.
#pragma once
#include "Data/TDispatchNode.h"

class TMediaContainer;

// Every medium carries the property object "Security Properties" with the BOOL fields
// "ModifyProtected" and "ReadProtected"; the parts that protect a book with a password add
// the STRING field "ReadPassword" to it. Callers hold a transaction of the library database.
class TMedium : public TDispatchNodeRef {
  TLDATA_DECLARE_DBCLASS(TMedium)

 public:
  static constexpr const char kSecurityProperties[] = "Security Properties";
  static constexpr const char kModifyProtected[] = "ModifyProtected";
  static constexpr const char kReadProtected[] = "ReadProtected";
  static constexpr const char kReadPassword[] = "ReadPassword";

  // Makes the security properties where they are missing; an existing value is left alone.
  TMedium();
  explicit TMedium(TDBProbeTag tag) : TDispatchNodeRef(tag) {}
  ~TMedium() noexcept(false) override;

  // Set by the containers as they take the medium in and give it up.
  TMediaContainer* getParent();
  void setParent(TMediaContainer* parent);
  CString getName();
  void setName(CString name);
  // -1.0 when it cannot be read.
  float getLocation();
  void setLocation(float location);
  bool isAliased();
  void setAliased(bool aliased);

 private:
  friend struct TLDataLayouts;
  TMediaContainer* m_parent = nullptr;
  TDBString m_name;
  float m_location = 0.0f;
  bool m_aliased = false;
};
