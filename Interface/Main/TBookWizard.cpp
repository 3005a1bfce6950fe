// The book-wizard object: the book-properties wizard for the book behind a scripting object.
#include "Interface/Main/TBookWizard.h"

#include "Data/Models/TBookModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Script/IScriptModelAccess.h"
#include "Interface/Wizard/TCreateBookWizard.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Mfc/ModuleState.h"

// Only a live book model reaches the wizard: a pointer the script engine hands over is checked first, and a model
// of another kind (a page, a shelf) is refused rather than taken for a book.
STDMETHODIMP TBookWizard::EditBookProperties(IUnknown* object) {
  if (!object) return S_FALSE;
  CComPtr<IScriptModelAccess> access;
  if (FAILED(object->QueryInterface(IID_IScriptModelAccess, reinterpret_cast<void**>(&access))) || !access)
    return S_FALSE;
  LONG_PTR handle = 0;
  if (access->GetModel(&handle) != S_OK || !handle) return S_FALSE;
  if (!TMetaManager::checkModelPointerValidity(reinterpret_cast<const void*>(handle))) return S_FALSE;
  TModelPtr<TObjectModel> model;
  model.Attach(reinterpret_cast<TObjectModel*>(handle));
  if (!model->isKindOf(T_BOOK_MODEL_NAME)) return S_FALSE;
  {
    AFX_MANAGE_STATE(AfxGetAppModuleState());
    TCreateBookWizard wizard;
    wizard.changeBookProperties(static_cast<TBookModel*>(static_cast<TObjectModel*>(model)));
  }
  return S_OK;
}
