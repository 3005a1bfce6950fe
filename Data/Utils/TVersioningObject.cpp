// The persistent record of the schema version.
#include "Data/Utils/TVersioningObject.h"

#include <cstring>

#include "Data/FaultScope.h"

using tldata::guarded;

// Stores the schema version as fixed-size text inside the database; each access to the member runs
// within guarded, and both copies end in a forced terminator.
TVersioningObject::TVersioningObject() {
  guarded([&] { m_version[0] = '\0'; });
}

void TVersioningObject::setVersion(LPCSTR text) {
  guarded([&] {
    std::strncpy(m_version, text ? text : "", VERSION_SIZE - 1);
    m_version[VERSION_SIZE - 1] = '\0';
  });
}

void TVersioningObject::getVersion(LPSTR buffer) const {
  guarded([&] {
    std::memcpy(buffer, m_version, VERSION_SIZE - 1);
    buffer[VERSION_SIZE - 1] = '\0';
  });
}
