// TMedium: the security properties made at construction and the medium's fields.
#include "Data/TMedium.h"

#include "Data/DBCreate.h"
#include "Data/FaultScope.h"
#include "Data/TPropertyObject.h"

using tldata::guarded;

TLDATA_IMPLEMENT_DBCLASS(TMedium, TDispatchNodeRef)

TMedium::TMedium() {
  guarded([&] {
    // The lookup comes first so that an object already stored under this name is reused.
    TPropertyObject* security = getProperty(kSecurityProperties);
    if (!security) {
      security = DB_CREATE_OBJECT_IN_SAME_DB_AS(this, TPropertyObject);
      // Without a property object there is nothing to hold the flags, so the medium is left
      // without them.
      if (!security) return;
      security->setObjectName(kSecurityProperties);
      // Filed under the same name that the lookup above uses.
      putProperty(kSecurityProperties, security);
    }
    for (const char* field : {kModifyProtected, kReadProtected}) {
      bool value = false;
      // getBool returning false means the field could not be read, and only then is false written.
      // A stored true makes it return true and so survives, whatever value holds.
      if (!security->getBool(field, value)) security->putBool(field, false);
    }
  });
}

TMedium::~TMedium() noexcept(false) {}

TMediaContainer* TMedium::getParent() {
  return guarded<TMediaContainer*>(nullptr, [&] { return m_parent; });
}

void TMedium::setParent(TMediaContainer* parent) {
  guarded([&] { m_parent = parent; });
}

CString TMedium::getName() {
  return guarded(CString(), [&] { return m_name.getText(); });
}

void TMedium::setName(CString name) {
  guarded([&] { m_name = name; });
}

float TMedium::getLocation() {
  return guarded(-1.0f, [&] { return m_location; });
}

void TMedium::setLocation(float location) {
  guarded([&] { m_location = location; });
}

bool TMedium::isAliased() {
  return guarded(false, [&] { return m_aliased; });
}

void TMedium::setAliased(bool aliased) {
  guarded([&] { m_aliased = aliased; });
}
