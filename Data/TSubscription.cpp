// TSubscription: its page reference.
#include "Data/TSubscription.h"

#include "Data/DBAllocation.h"
#include "Data/FaultScope.h"

using tldata::guarded;

// Reads and writes one page pointer inside fault-handler scopes, so a read that ends in an engine
// error answers null.
TLDATA_IMPLEMENT_DBCLASS(TSubscription, TDBObject)

TSubscription::TSubscription() {}
TSubscription::~TSubscription() noexcept(false) {}

TPage* TSubscription::getPage() {
  return guarded<TPage*>(nullptr, [&] { return m_page; });
}

void TSubscription::setPage(TPage* page) {
  guarded([&] { m_page = page; });
}
