// TSummaryModel: the summary's title from the language pack and its copies outside any book.
#include "Data/Models/TSummaryModel.h"

#include "Data/Models/PackText.h"
#include "Data/Models/TModelClasses.h"
#include "Data/TChapter.h"

// Models a summary as a chapter whose title is looked up and cannot be stored. Destruction goes
// through the chapter model unchanged, and copying adds one step after it.
TLDATA_IMPLEMENT_MODEL_CLASS(TSummaryModel, TChapterModel, T_SUMMARY_MODEL_NAME)
TLDATA_REGISTER_MODEL_CLASS(TSummaryModel, TSummary, T_SUMMARY_MODEL_NAME);

TSummaryModel::TSummaryModel(TSummary* summary) : TChapterModel(summary) {}

TSummary* TSummaryModel::getDBSummary() { return static_cast<TSummary*>(getDBPage()); }

int TSummaryModel::copyInto(TObjectModel* target) {
  const int result = TChapterModel::copyInto(target);
  // The book is cleared last, so nothing the chapter's copy did to it can remain; a target that is
  // no page is left as copied.
  if (auto* page = dynamic_cast<TPageModel*>(target)) page->setBook(nullptr, true);
  return result;
}

int TSummaryModel::destroy() { return TChapterModel::destroy(); }

CString TSummaryModel::getTitle() { return tldata::packText(IDS_SUMMARY_TITLE, "Summary"); }

void TSummaryModel::setTitle(CString) {}
