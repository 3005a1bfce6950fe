// TSubscriptionModel: the model of a persistent reference to one page.
#pragma once
#include "Data/Models/TObjectModel.h"

class TPageModel;
class TSubscription;

class TSubscriptionModel : public TObjectModel {
  TLDATA_DECLARE_MODEL_CLASS(TSubscriptionModel)

 public:
  static constexpr char T_SET_PAGE_PROPERTY[] = "Set Page";

  explicit TSubscriptionModel(TSubscription* subscription);

  // Null when none.
  virtual TPageModel* getPage();
  // The page is a live model, never null.
  virtual void setPage(TPageModel* page);

  TSubscription* getDBSubscription();
};
