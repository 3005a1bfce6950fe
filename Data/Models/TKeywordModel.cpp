// TKeywordModel: the keyword's text through the model.
#include "Data/Models/TKeywordModel.h"

#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TModelClasses.h"
#include "Data/TAnnotation.h"

// Exposes one persistent keyword's text: reads and writes run in library transactions, a change is
// announced after its transaction has closed, and copying goes through the same setter.
TLDATA_IMPLEMENT_MODEL_CLASS(TKeywordModel, TObjectModel, T_KEYWORD_MODEL_NAME)
TLDATA_REGISTER_MODEL_CLASS(TKeywordModel, TKeyword, T_KEYWORD_MODEL_NAME);

TKeywordModel::TKeywordModel(TKeyword* object) : TObjectModel(object) {}

TKeyword* TKeywordModel::getDBKeyword() { return static_cast<TKeyword*>(dbObject()); }

CString TKeywordModel::getKeyword() {
  tldata::ReadTransaction level;
  return getDBKeyword()->getKeyword();
}

void TKeywordModel::setKeyword(CString keyword) {
  CString old;
  {
    tldata::UpdateTransaction level;
    TKeyword* stored = getDBKeyword();
    // Read in the same transaction as the write, so the event names the text that this write
    // replaced.
    old = stored->getKeyword();
    stored->setKeyword(keyword);
  }
  firePropertyChange(T_SET_KEYWORD_PROPERTY, (LPCSTR)old, (LPCSTR)keyword);
}

int TKeywordModel::copyInto(TObjectModel* target) {
  const int inherited = TObjectModel::copyInto(target);
  // A failed inherited copy ends here with its code, leaving the target's keyword untouched.
  if (inherited != 0) return inherited;
  if (auto* copy = dynamic_cast<TKeywordModel*>(target)) copy->setKeyword(getKeyword());
  return 0;
}
