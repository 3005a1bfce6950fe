// Texts, the model behind a script object and the debug trace of the scripting objects.
#include "Data/Script/TScriptObjectSupport.h"

#include <cstdio>

#include "Data/Models/TMetaManager.h"
#include "Platform/Com/ComText.h"

namespace tlscript {

// Up to the terminator: names that reach the collections through GetIDsOfNames are plain texts, not BSTRs.
CString textOf(BSTR text) {
  if (!text) return CString();
  return CString(tomelo::com::toUtf8(std::u16string_view(text, tomelo::com::olestrLen(text))).c_str());
}

HRESULT giveText(const CString& text, BSTR* out) {
  const std::u16string wide = tomelo::com::toUtf16(static_cast<LPCSTR>(text));
  *out = SysAllocStringLen(wide.data(), UINT(wide.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

void debugTrace(LPCSTR format, LPCSTR text) {
  char line[512];
  snprintf(line, sizeof line, format, text);
  OutputDebugStringA(line);
}

TObjectModel* modelOfObject(IUnknown* object) {
  if (!object) return nullptr;
  CComPtr<IScriptModelAccess> access;
  if (FAILED(object->QueryInterface(__uuidof(IScriptModelAccess), reinterpret_cast<void**>(&access))) || !access)
    return nullptr;
  LONG_PTR raw = 0;
  if (access->GetModel(&raw) != S_OK || !raw) return nullptr;
  auto* model = reinterpret_cast<TObjectModel*>(raw);
  if (TMetaManager::checkModelPointerValidity(model)) return model;
  return nullptr;
}

}  // namespace tlscript
