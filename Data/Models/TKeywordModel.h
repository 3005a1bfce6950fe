// TKeywordModel: the model of one keyword that keywords stickers share.
#pragma once
#include "Data/Models/TObjectModel.h"

class TKeyword;

class TKeywordModel : public TObjectModel {
  TLDATA_DECLARE_MODEL_CLASS(TKeywordModel)

 public:
  static constexpr char T_SET_KEYWORD_PROPERTY[] = "Set Keyword";

  explicit TKeywordModel(TKeyword* object);

  virtual CString getKeyword();
  // A text event: equal texts are dropped by the change support.
  virtual void setKeyword(CString keyword);

  int copyInto(TObjectModel* target) override;

  TKeyword* getDBKeyword();
};
