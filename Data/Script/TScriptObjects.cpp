// The factory of script objects over models: the model names the scripts know and the object of each.
#include "Data/Script/TScriptObjects.h"

#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TObjectModel.h"
#include "Data/Script/IScriptModelAccess.h"
#include "Data/Script/Media/Books/Pages/TScriptPage.h"
#include "Data/Script/TDualBook.h"
#include "Data/Script/TScriptAnnotation.h"
#include "Data/Script/TScriptChapter.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"

namespace {

// A new object of class T, bound to nothing yet, one reference.
template <class T>
HRESULT make(IDispatch** out) {
  CComObject<T>* made = nullptr;
  HRESULT hr = CComObject<T>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  // CreateInstance leaves the count at zero; this reference is the one the caller receives.
  made->AddRef();
  *out = made->dispatch();
  return S_OK;
}

// The script object of each model name.
struct WrapRow {
  const char* modelName;
  HRESULT (*make)(IDispatch** out);
};
// Chapter, summary and index models share one script class, so the wrapper's class alone does not
// tell them apart.
const WrapRow kWrapRows[] = {
    {T_PAGE_MODEL_NAME, &make<TScriptPage>},       {T_BOOK_MODEL_NAME, &make<TDualBook>},
    {T_CHAPTER_MODEL_NAME, &make<TScriptChapter>}, {T_SUMMARY_MODEL_NAME, &make<TScriptChapter>},
    {T_INDEX_MODEL_NAME, &make<TScriptChapter>},   {T_STICKER_MODEL_NAME, &make<TScriptSticker>},
    {T_HIGHLIGHTER_MODEL_NAME, &make<TScriptHighlighter>},
};

}  // namespace

HRESULT WrapModel(TObjectModel* model, IDispatch** result) {
  if (!result) return E_INVALIDARG;
  *result = nullptr;
  if (!model) return E_FAIL;
  const CString name = model->getModelName();
  HRESULT answer = E_FAIL;
  // The loop goes on after a match, so a model name may stand in one row only: a second match
  // would overwrite *result without releasing the first object.
  for (const WrapRow& row : kWrapRows) {
    if (name != row.modelName) continue;
    answer = row.make ? row.make(result) : E_FAIL;
  }
  // Reached both for a name without a row, where answer is still E_FAIL, and for an object that
  // could not be made.
  if (answer != S_OK) {
    if (*result) (*result)->Release();
    *result = nullptr;
    return answer == S_OK ? E_FAIL : answer;
  }
  CComPtr<IScriptModelAccess> access;
  if (FAILED((*result)->QueryInterface(__uuidof(IScriptModelAccess), reinterpret_cast<void**>(&access))) || !access) {
    (*result)->Release();
    *result = nullptr;
    return E_FAIL;
  }
  // With S_FALSE from SetModel, *result stays set, so the caller has an object to release in that
  // case too.
  return access->SetModel(reinterpret_cast<LONG_PTR>(model));
}

HRESULT CreateAndWrapModel(BSTR modelName, IDispatch** result, TObjectModel** createdModel) {
  if (result) *result = nullptr;
  if (createdModel) *createdModel = nullptr;
  const std::string name = modelName ? tomelo::com::toUtf8(std::u16string_view(modelName, SysStringLen(modelName))) : "";
  TObjectModel* model = nullptr;
  if (!TMetaManager::createModelInstance(CString(name.c_str()), &model, false) || !model) return E_FAIL;
  // A null result is not refused earlier: WrapModel answers E_INVALIDARG, and the new model then
  // goes through the failure path below.
  HRESULT hr = WrapModel(model, result);
  if (createdModel) {
    // Only a caller who asked for the model gets it destroyed on failure; otherwise the release
    // below is all that happens. S_FALSE counts as success here.
    if (FAILED(hr)) {
      // A model destroyed at once took its last reference with it.
      if (model->destroy() == -2) model = nullptr;
    } else {
      // The caller's reference, taken before the release below gives up the one held since
      // creation.
      model->addRef();
      *createdModel = model;
    }
  }
  if (model) model->release();
  return hr;
}

