// The default hooks of the dispatch part, and the member properties of an invoke kind.
#include "Data/Script/TScriptDispatchEx.h"

namespace {

// Supplies the hook table a dispatch object starts with, and turns a member's invoke kind into
// IDispatchEx property flags. Each hook here answers 1, which sends the call on to the default
// behaviour; 0 would end it with S_OK and nothing done.
int passName(const TScriptDispatchHooks&, TScriptTypeInfoHolder&, BSTR, DWORD, DISPID*) { return 1; }
int passInvoke(const TScriptDispatchHooks&, TScriptTypeInfoHolder&, IDispatchEx*, DISPID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
               IServiceProvider*) {
  return 1;
}
int passDeleteId(const TScriptDispatchHooks&, TScriptTypeInfoHolder&, DISPID) { return 1; }
int passDeleteName(const TScriptDispatchHooks&, TScriptTypeInfoHolder&, BSTR, DWORD) { return 1; }

}  // namespace

const TScriptDispatchHooks kDefaultScriptDispatchHooks{&passName, &passInvoke, &passDeleteId, &passDeleteName};

// Starts with get, put and putref denied, then swaps each Cannot flag for its Can twin, so one of
// each pair is set. INVOKE_PROPERTYGET | INVOKE_PROPERTYPUT gives can get and can put, with putref
// and call still denied.
DWORD scriptPropertiesOfKind(WORD kind) {
  DWORD p = fdexPropCannotGet | fdexPropCannotPut | fdexPropCannotPutRef | fdexPropCannotConstruct |
            fdexPropCannotSourceEvents | ((kind & INVOKE_FUNC) ? fdexPropCanCall : fdexPropCannotCall);
  if (kind & INVOKE_PROPERTYGET) p = (p & ~DWORD(fdexPropCannotGet)) | fdexPropCanGet;
  if (kind & INVOKE_PROPERTYPUT) p = (p & ~DWORD(fdexPropCannotPut)) | fdexPropCanPut;
  if (kind & INVOKE_PROPERTYPUTREF) p = (p & ~DWORD(fdexPropCannotPutRef)) | fdexPropCanPutRef;
  return p;
}
