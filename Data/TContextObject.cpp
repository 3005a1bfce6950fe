// TContextObject: its five fields and the default settings written at construction.
#include "Data/TContextObject.h"

#include "Data/DBAllocation.h"
#include "Data/FaultScope.h"
#include "Data/TPropertyObject.h"

using tldata::guarded;

TLDATA_IMPLEMENT_DBCLASS(TContextObject, TDBObject)

TContextObject::TContextObject() {
  TPropertyObject* defaults = createDefaultProperty();
  // Without a property object the three defaults are skipped, but construction still completes
  // with the field values set in the class.
  if (!defaults) return;
  guarded([&] {
    // These settings live in the default property object and not in fields, so they are read
    // through getProperty with kDefaultProperty.
    defaults->putLong("Sticker_Color", 1);
    defaults->putLong("Highlighter_Color", 1);
    defaults->putLong("Panel_Page", 0);
  });
}

TContextObject::~TContextObject() noexcept(false) {}

int TContextObject::getViewMode() {
  // The setter accepts any number, so a stored -1 looks the same as a failed read.
  return guarded(-1, [&] { return m_viewMode; });
}

void TContextObject::setViewMode(int mode) {
  guarded([&] { m_viewMode = mode; });
}

int TContextObject::getBookCase() {
  return guarded(-1, [&] { return m_bookCase; });
}

void TContextObject::setBookCase(int bookCase) {
  guarded([&] { m_bookCase = bookCase; });
}

bool TContextObject::isOnline() {
  // False also stands for a failed read, so it does not prove that the stored flag is off.
  return guarded(false, [&] { return m_online; });
}

void TContextObject::setOnline(bool online) {
  guarded([&] { m_online = online; });
}

TBook* TContextObject::getBook() {
  return guarded<TBook*>(nullptr, [&] { return m_book; });
}

void TContextObject::setBook(TBook* book) {
  guarded([&] { m_book = book; });
}

bool TContextObject::isWizardMode() {
  return guarded(false, [&] { return m_wizardMode; });
}

void TContextObject::setWizardMode(bool wizard) {
  guarded([&] { m_wizardMode = wizard; });
}
