// TSubscriptionModel: the subscribed page and its change.
#include "Data/Models/TSubscriptionModel.h"

#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/ModelOfKind.h"
#include "Data/Models/TModelClasses.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/TPage.h"
#include "Data/TSubscription.h"

// Lets callers read and replace the page that a persistent subscription refers to. Both methods
// reach the persistent object inside a transaction scope, and a replacement is announced to
// listeners once that scope has ended.
TLDATA_IMPLEMENT_MODEL_CLASS(TSubscriptionModel, TObjectModel, T_SUBSCRIPTION_MODEL_NAME)
TLDATA_REGISTER_MODEL_CLASS(TSubscriptionModel, TSubscription, T_SUBSCRIPTION_MODEL_NAME);

TSubscriptionModel::TSubscriptionModel(TSubscription* subscription) : TObjectModel(subscription) {}

TSubscription* TSubscriptionModel::getDBSubscription() { return static_cast<TSubscription*>(dbObject()); }

TPageModel* TSubscriptionModel::getPage() {
  tldata::ReadTransaction level;
  return tldata::modelOfKind<TPageModel>(getDBSubscription()->getPage(), T_PAGE_MODEL_NAME);
}

void TSubscriptionModel::setPage(TPageModel* page) {
  if (!page) return;
  // Declared outside the block because the event below still passes the old page's pointer; its
  // reference must last until then.
  TModelPtr<TPageModel> old;
  {
    tldata::UpdateTransaction level;
    // Read before the write, or the event would carry the new page twice.
    old.Attach(getPage());
    getDBSubscription()->setPage(static_cast<TPage*>(page->getDBObject()));
  }
  firePropertyChange(T_SET_PAGE_PROPERTY, static_cast<void*>(old), static_cast<void*>(page));
}
