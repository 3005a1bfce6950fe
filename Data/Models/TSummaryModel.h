// TSummaryModel: the model of a book's summary, the root chapter of its contents.
#pragma once
#include "Data/Models/TChapterModel.h"

class TSummary;

class TSummaryModel : public TChapterModel {
  TLDATA_DECLARE_MODEL_CLASS(TSummaryModel)

 public:
  // Constant kept for the listeners that name it; no operation fires it.
  static constexpr char T_SET_BOOK_PROPERTY[] = "Set Book";

  explicit TSummaryModel(TSummary* summary);

  // The copy stands in no book.
  int copyInto(TObjectModel* target) override;
  int destroy() override;
  // From the language pack at every call ("Summary" without one).
  CString getTitle() override;
  // The title is the pack's: nothing is stored.
  void setTitle(CString title) override;

  TSummary* getDBSummary();
};
