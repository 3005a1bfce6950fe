// The model security sink: the checks on the model number, then the password dialog in the book's look.
#include "Interface/Main/TModelSecuritySink.h"

#include "Data/Models/TBookModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Interface/Utils/TPasswordDlg.h"
#include "Platform/Com/ComText.h"

HRESULT TModelSecuritySink::Create(IModelSecuritySink** sink) {
  if (!sink) return E_POINTER;
  *sink = nullptr;
  CComObject<TModelSecuritySink>* made = nullptr;
  HRESULT hr = CComObject<TModelSecuritySink>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  made->AddRef();
  *sink = made;
  return S_OK;
}

STDMETHODIMP TModelSecuritySink::PasswordDialog(LONG_PTR model, BSTR* password) {
  if (!password) return E_FAIL;
  *password = nullptr;
  // The number comes from another module: nothing is read through it before the model registry knows it.
  const void* pointer = reinterpret_cast<const void*>(model);
  if (!model || !TMetaManager::checkModelPointerValidity(pointer)) return E_FAIL;
  auto* object = reinterpret_cast<TObjectModel*>(model);
  if (object->getModelName() != T_BOOK_MODEL_NAME) return E_FAIL;
  auto* book = static_cast<TBookModel*>(object);
  TPasswordDlg dialog(static_cast<WORD>(book->getBookStyle()));
  if (dialog.DoModal() != IDOK) return S_FALSE;
  *password = SysAllocString(tomelo::com::toUtf16(static_cast<LPCSTR>(dialog.m_strPassword)).c_str());
  return *password ? S_OK : E_OUTOFMEMORY;
}
