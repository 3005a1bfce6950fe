// TSubscription: a persistent reference to one page.
#pragma once
#include "Data/TDBObject.h"

// Declares a persistent object that holds one page pointer, null until it is set, and that does
// not destroy the page.
class TPage;

class TSubscription : public TDBObject {
  TLDATA_DECLARE_DBCLASS(TSubscription)

 public:
  TSubscription();
  explicit TSubscription(TDBProbeTag tag) : TDBObject(tag) {}
  ~TSubscription() noexcept(false) override;

  TPage* getPage();
  void setPage(TPage* page);

 private:
  friend struct TLDataLayouts;
  TPage* m_page = nullptr;
};
